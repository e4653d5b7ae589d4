// The key buttons of the main window and the collection of a key chosen in the key chooser.
#include "Unit1/TZelmarTappero1.h"

namespace tappero {

void TZelmarTappero1::sButton3Click() {}
void TZelmarTappero1::sButton4Click() {}
void TZelmarTappero1::sButton8Click() {}
void TZelmarTappero1::sButton9Click() {}

}  // namespace tappero

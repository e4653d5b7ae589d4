// Handlers of the key chooser's hand-off and of the "Fast AWP" follow-up. Their timers and
// controls exist and are bound; what they do comes with those features.
#include "Unit1/TZelmarTappero1.h"

namespace tappero {

void TZelmarTappero1::sButton3Click() {}
void TZelmarTappero1::sButton4Click() {}
void TZelmarTappero1::sButton8Click() {}
void TZelmarTappero1::sButton9Click() {}

void TZelmarTappero1::tmr3Timer() {}
void TZelmarTappero1::tmr8Timer() {}
void TZelmarTappero1::sCheckBox3MouseUp() {}
void TZelmarTappero1::sImage3Click() {}
void TZelmarTappero1::sImage3MouseEnter() {}
void TZelmarTappero1::sImage3MouseLeave() {}

}  // namespace tappero

// The "Fast AWP" follow-up: "3", a short random pause, then "1" after every completed left click.
#include "Unit1/TZelmarTappero1.h"

namespace tappero {

void TZelmarTappero1::tmr3Timer() {}
void TZelmarTappero1::tmr8Timer() {}
void TZelmarTappero1::sCheckBox3MouseUp() {}
void TZelmarTappero1::sImage3Click() {}
void TZelmarTappero1::sImage3MouseEnter() {}
void TZelmarTappero1::sImage3MouseLeave() {}

}  // namespace tappero

// Settings of the exchange with an external program.
#include "defltuzr.h"

// The section is optional; the copy stays open for the last step of the
// set-up, which closes it.
void defaultini::GetCouplingParameters() {
    OpenCopy(14, "FATAL: error opening ");
    FindSection("[ExternalCoupling]", false);
}

void defaultini::FreeCoupling() {}

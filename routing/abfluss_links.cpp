// The links of internal abstractions with the internal inflows they feed.
#include "abfluss.h"
#include "diaglog.h"
#include "model_error.h"

namespace {

// Connects internal abstractions with the internal inflows they feed, matching them by code across
// all routing descriptions. The first pass starts from the inflows of mode 3 and hands the
// matching abstraction its target; the second looks for internal abstractions left without one. A
// mismatch is logged under the heading below and thrown as error 300 to 303. InitRouting runs this
// after the flow arrays are allocated and before the subchannel queues are set up.
const char* const kLinkError = "FATAL: \n ---> Error in connecting internal abstractions with internal inflows:\n";

}  // namespace

void abflussmodellklasse::LinkInternalAbstractions() {
    const std::size_t D = descriptions.size();
    for (std::size_t d = 1; d < D; ++d) {
        routingclass& receiving = *descriptions[d];
        for (int j = 1; j <= receiving.Counts().ZL; ++j) {
            if (receiving.InflowMode(j) != 3) continue;
            const int code = receiving.InflowCode(j);
            bool linked = false;
            // The search goes on after a match, so that a second abstraction with the same code is
            // noticed.
            for (std::size_t e = 1; e < D; ++e) {
                routingclass& giving = *descriptions[e];
                for (int a = 1; a <= giving.Counts().AL; ++a) {
                    AL_class& al = giving.Abstraction(a);
                    if (!al.IsInternal() || al.Code() != code) continue;
                    // For an inflow ZL 5, an AL 5 in description 1 is linked; another AL 5 in
                    // description 3 then finds linked set and throws 300.
                    if (linked) {
                        *log << kLinkError << "in routing description " << static_cast<int>(e) << " for TG "
                             << giving.TGCode() << ":\nInflow " << code
                             << " is already connected to an internal abstraction.\n"
                                "Each abstaction (AL-element) must be conencted to exactly one internal "
                                "inflow(ZL-element)\n[end-entry]";
                        throw ModelError(300);
                    }
                    // Comparing subbasin codes, not d with e, also refuses two different
                    // descriptions of one subbasin.
                    if (giving.TGCode() == receiving.TGCode()) {
                        *log << kLinkError << "Abstraction AL " << code << " from routing description "
                             << static_cast<int>(e) << " and inflow ZL " << code
                             << " are both defined for the same routing-subbasin TG " << receiving.TGCode()
                             << ".\nthis is not allowed\n[end-entry]";
                        throw ModelError(301);
                    }
                    // The target cap reads the first tributary's flow, a
                    // depth over that slot's own area.
                    const int tributary = receiving.FirstTributaryZone();
                    // Without a tributary there is no slot to ask for its area, so 0 is handed
                    // over.
                    al.SetTarget(IndexOf(receiving.TGCode()), tributary, receiving.CatchmentArea(),
                                 tributary > 0 ? receiving.SlotArea(tributary) : 0.0);
                    linked = true;
                }
            }
            if (!linked) {
                *log << kLinkError << "in routing description " << static_cast<int>(d) << " for TG "
                     << receiving.TGCode() << ":\nInternal Inflow ZL " << code
                     << " has no conenction to an internal abstraction.\nthis is not allowed\n[end-entry]";
                throw ModelError(302);
            }
        }
    }
    for (std::size_t e = 1; e < D; ++e) {
        routingclass& giving = *descriptions[e];
        for (int a = 1; a <= giving.Counts().AL; ++a) {
            const AL_class& al = giving.Abstraction(a);
            // Targets are set in the first pass alone, so an internal abstraction whose code no
            // inflow of mode 3 carries has no zone above 0 here.
            if (al.IsInternal() && al.TargetZone() <= 0) {
                *log << kLinkError << "in routing description " << static_cast<int>(e) << " for TG " << giving.TGCode()
                     << ":\nInternal abstraction AL " << al.Code()
                     << " is not connected to any internal inflow.\n[end-entry]";
                throw ModelError(303);
            }
        }
    }
}

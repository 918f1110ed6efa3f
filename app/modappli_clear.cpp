// The end of a run: buffers flushed, memory released (the sub-models write
// the state file while they release theirs), objects deleted.
#include "abfluss.h"
#include "diaglog.h"
#include "etpetr.h"
#include "expokorr.h"
#include "gridpool.h"
#include "infilt.h"
#include "interzep.h"
#include "keep_writing.h"
#include "meteoint.h"
#include "modappli.h"
#include "model_error.h"
#include "outputlock.h"
#include "precicorr.h"
#include "snowmod.h"
#include "pointoutput.h"
#include "statistics_list.h"
#include "superposition.h"
#include "tracer_ini.h"

void ModellApplication::ClearMemory() {
    try {
        // Every table, the special output and the state file are written
        // even when one of them fails (each failure is logged where it
        // happens); the run then ends with the first failure.
        KeepWriting writes;
        *log << "end of simulation reached successfully![end-entry]";
        *log << "free memory ...[end-entry]";

        if (constructionComplete) {
            EachFlush(writes, true);
        } else {
            // No release operation may write a state-file block for a run
            // that was never complete.
            for (auto& interpolator : interpolators)
                if (interpolator) interpolator->SetInitialized(0);
            modelobject* const objects[] = {defaults.get(),
                                            tracers.get(),
                                            superposition.get(),
                                            precipitationCorrection.get(),
                                            radiationCorrection.get(),
                                            evapotranspiration.get(),
                                            snow.get(),
                                            interception.get(),
                                            soil.get(),
                                            routing.get(),
                                            specialOutput.get()};
            for (modelobject* object : objects)
                if (object) object->SetInitialized(0);
        }

        // The last interpolator first; entry 0 holds none.
        for (std::size_t i = interpolators.size(); i-- > 1;) {
            if (interpolators[i]) writes([&] { interpolators[i]->DeleteModule(); });
            if (i < settings.meteoNames.size()) settings.meteoNames[i].clear();
        }
        settings.meteoNames.clear();
        *log << "meteointerpolators are freed...[end-entry]";

        if (snow) snow->DeleteTracers();
        if (interception) interception->DeleteTracers();
        if (soil) soil->DeleteTracers();

        // The first three write the state file in this order: routing
        // creates it, the soil and the snow model append their blocks.
        modelobject* const releaseOrder[] = {routing.get(),
                                             soil.get(),
                                             interception.get(),
                                             snow.get(),
                                             evapotranspiration.get(),
                                             radiationCorrection.get(),
                                             superposition.get(),
                                             precipitationCorrection.get(),
                                             tracers.get(),
                                             specialOutput.get(),
                                             defaults.get()};
        for (modelobject* object : releaseOrder)
            if (object) writes([&] { object->DeleteModule(); });
        // One write for all blocks, so that the old file stays whole until
        // the new one is complete.
        writes([&] { stateWriter.Commit(*log); });
        writes.Finish();

        pool.reset();
        controlFileName.clear();
        context.controlFileName.clear();

        *log << "o.k.[end-entry]";
        *log << "now removing modules...";

        for (std::size_t i = interpolators.size(); i-- > 1;) interpolators[i].reset();
        interpolators.clear();
        interpolatorCount = 0;
        tracers.reset();
        routing.reset();
        soil.reset();
        interception.reset();
        snow.reset();
        evapotranspiration.reset();
        radiationCorrection.reset();
        superposition.reset();
        precipitationCorrection.reset();
        specialOutput.reset();
        defaults.reset();
        // Everything is written: the folder is free for the next run.
        outputLock.reset();

        constructionComplete = 0;
        *log << "o.k.\n\nthe end.[end-entry]";
    } catch (const ModelError&) {
        *log << "FATAL: Exception in Modellapplication::ClearMemory() caught![end-entry]";
        throw;
    }
}

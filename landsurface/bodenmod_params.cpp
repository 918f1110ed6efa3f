// The per-sub-basin parameter table of "[soil_model]": a line of codes, then
// one line per parameter with a value for each listed code. A sub-basin
// that is not listed takes the values of the nearest listed code below it.
#include <cmath>
#include <limits>
#include <string>

#include "bodenmod.h"
#include "diaglog.h"
#include "model_error.h"

namespace {

const char* const kFrame = "FATAL: \n-----------------error------------\n";
const char* const kGroupingHint =
    "\npossible error by using the same parameters\nfor groups of subbasins:\nat least the first AND the last "
    "subbasin code have\nto be specified with all their parameters like this:\n(if the smallest code is 1 and the "
    "largest code is 8)\n1\t8\n3\t3\n8\t8\n14\t14\n0.4\t0.4\n0.01\t0.01\n0.1\t0.1\n..\t..\nThen, to all "
    "subcatchments with zone-codes ranging from 1 to 7 the \nparameters of subbasin 1 will be assigned!";
constexpr int kTableError = 10;
// Line of the section that holds the first parameter (m), behind the codes line.
constexpr int kFirstParameterLine = 31;
// SHmax above which a sub-basin has an interflow storage to return water from.
constexpr double kSmallestInterflowStorage = 0.001;

// Recession constants below this many hours are taken as one hour.
constexpr double kShortestRecession = 0.001;

// Recession constant in minutes from hours; below 0.001 h it is one hour.
double Minutes(double hours) { return hours < kShortestRecession ? 60.0 : hours * 60.0; }

}  // namespace

void bodenmodellklasse::ReadParameterTable() {
    const int n = subbasinCount;
    std::vector<char> listed(static_cast<std::size_t>(n) + 1, 0);
    int previous = 0;
    for (;;) {
        long code = 0;
        if (!controlFile.ReadInteger(code)) {
            *log << kFrame << "error reading code[" << previous << "] for " << objectName << kGroupingHint
                 << "[end-entry]";
            throw ModelError(kTableError);
        }
        const int position = code >= 1 && code <= largestSoilCode ? soilZoneIndex[static_cast<std::size_t>(code)] : 0;
        if (position == 0) {
            *log << kFrame << "error! there is no code " << code << " (from " << controlFileName
                 << ") for a subbasin in " << objectName << kGroupingHint << "[end-entry]";
            throw ModelError(kTableError);
        }
        // The first code must be the smallest sub-basin and the codes must
        // rise: otherwise values would belong to other sub-basins than meant.
        const bool first = previous == 0;
        if ((first && position != 1) || (!first && code <= previous)) {
            *log << kFrame << "error! the code " << code << " (from " << controlFileName
                 << ") is not in ascending order starting with the smallest subbasin code "
                 << static_cast<long>(soilZones[1].value) << " in " << objectName << kGroupingHint << "[end-entry]";
            throw ModelError(kTableError);
        }
        listed[static_cast<std::size_t>(position)] = 1;
        previous = static_cast<int>(code);
        if (code >= largestSoilCode) break;
    }

    parameters.assign(static_cast<std::size_t>(n) + 1, SubbasinParameters{});
    const char* names[14] = {"m",     "Tkorr",  "Kkorr",  "k_ELS_QD", "SHmax",  "k_ELS_QI", "k_ELS_QBB",
                             "alpha", "QBBini", "SUZini", "SDini",    "Pgrenz", "Rrueck",   "QDsnow"};
    for (int p = 0; p < 14; ++p) {
        controlFile.DropRestOfLine();
        for (int i = 1; i <= n; ++i) {
            SubbasinParameters& s = BasinParameters()[i];
            const long code = static_cast<long>(soilZones[static_cast<std::size_t>(i)].value);
            if (!listed[static_cast<std::size_t>(i)]) {
                s = SubbasinParameters(parameters[static_cast<std::size_t>(i) - 1]);
                continue;
            }
            double v = 0;
            if (!controlFile.ReadDouble(v)) {
                *log << kFrame << "error reading " << names[p] << "[" << code << "] for " << objectName << kGroupingHint
                     << (p == 0 ? "\n" : "") << "[end-entry]";
                throw ModelError(kTableError);
            }
            // Values that no soil can have: negative capacities, storages
            // and rates, and shares beyond 0..1. Rrueck also scales the
            // capillary reach; above 1 it would return more water than an
            // interflow storage holds. A negative initial deficit is a water
            // table above the surface.
            const auto require = [&](double lowest, double highest, const char* range) {
                const std::string label = std::string(names[p]) + " of subbasin " + std::to_string(code) + " in ";
                RequireRange(v, lowest, highest, label, "[" + objectName + "]", kFirstParameterLine + p, range,
                             kTableError);
            };
            constexpr double kNoLimit = std::numeric_limits<double>::max();
            switch (p) {
                case 2:
                case 4:
                case 7:
                case 8:
                case 9:
                case 11:
                    require(0, kNoLimit, "at least 0");
                    break;
                case 3:
                case 5:
                case 6:
                    // The delayed base flow runs with method 2 only.
                    if (v < kShortestRecession && (p != 6 || method == 2))
                        *log << "WARNING: " << names[p] << " of subbasin " << code << " in [" << objectName
                             << "] (line " << kFirstParameterLine + p << " of the section): " << v
                             << " is below 0.001 hours; the recession constant is taken as 1 hour (60 minutes)"
                             << "[end-entry]";
                    break;
                case 12:
                    if (s.SHmax > kSmallestInterflowStorage)
                        require(0, 1, "from 0 to 1 where SHmax (line 35) gives an interflow storage");
                    else
                        require(0, kNoLimit, "at least 0");
                    break;
                case 13:
                    require(0, 1, "from 0 to 1");
                    break;
                default:
                    break;
            }
            switch (p) {
                case 0:
                    if (!(v > 0)) {
                        *log << "FATAL: recession parameter m for subbasin " << code << " is negative! (" << v
                             << ")[end-entry]";
                        throw ModelError(1);
                    }
                    s.m = v * 1000.0;
                    break;
                case 1:
                    // The base-flow scale takes the logarithm of Tkorr.
                    if (!(v >= 0)) {
                        *log << "FATAL: transmissivity parameter Tkorr for subbasin " << code << " is negative! (" << v
                             << ")[end-entry]";
                        throw ModelError(1);
                    }
                    s.Tkorr = v;
                    break;
                case 2:
                    s.Kkorr = v;
                    break;
                case 3:
                    s.kQD = Minutes(v);
                    break;
                case 4:
                    s.SHmax = v;
                    break;
                case 5:
                    s.eQI = std::exp(-timeStep / Minutes(v));
                    break;
                case 6:
                    s.kQBB = Minutes(v);
                    break;
                case 7:
                    s.alpha = v * timeStep / 60.0;
                    break;
                case 8:
                    s.QBBini = v;
                    break;
                case 9:
                    s.SUZini = v;
                    break;
                case 10:
                    s.SDini = v;
                    break;
                case 11:
                    s.Pgrenz = v * std::pow(timeStep / 60.0, 0.6);
                    break;
                case 12:
                    s.Rrueck = v;
                    break;
                default:
                    s.QDsnow = v;
                    break;
            }
        }
    }
    controlFile.DropRestOfLine();
}

// The file side of the routed-discharge table: header, goodness-of-fit
// block, release.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "diaglog.h"
#include "platform.h"
#include "routstatistic.h"
#include "statistics_list.h"

// A second call is allowed for: the arrays are zeroed and the list entries held so far are given
// back before new ones are taken. With kind -1 no file is opened and no entry is taken.
int routstatistic::WriteHeader(const std::string& tableTitle, const std::string& moduleName, StatisticsList* list,
                               int listSize) {
    if (kind == -1) return 0;
    const platform::CtrlCIgnored ignored(platform::AfterFile::DefaultAction);
    OpenFile("w");

    title = tableTitle + "_submodel:" + moduleName;
    this->module = moduleName;
    const int n = ZoneColumns();
    std::fill(lastValues.begin(), lastValues.end(), 0.0);
    std::fill(secondValues.begin(), secondValues.end(), 0.0);
    std::fill(observedValues.begin(), observedValues.end(), 0.0);
    std::fill(observedSecondValues.begin(), observedSecondValues.end(), 0.0);
    for (int c = 1; c <= n; ++c) {
        const int z = ZoneOfColumn(c);
        const std::size_t i = static_cast<std::size_t>(c);
        zoneCodes[i] = static_cast<std::int64_t>(zones[z].value);
        // Header values and zones are indexed by zone position, the table's arrays by column;
        // without header values the fraction is 0.
        areaFractions[i] = headerValues ? headerValues[z] : 0.0;
        // This size check stands for observedHeaderValues too, so both vectors must have the same
        // length.
        if (i < observedZoneCodes.size()) {
            observedZoneCodes[i] = zoneCodes[i];
            observedHeaderValues[i] = areaFractions[i];
        }
    }

    if (enteredList) {
        enteredList->Release(enteredIndex);
        if (observedIndex >= 0) enteredList->Release(observedIndex);
    }
    enteredList = nullptr;
    enteredIndex = observedIndex = -1;
    int index = -1;
    if (list && (index = list->FirstFree(listSize)) >= 0) {
        (*list)[index].Point(lastDate, columns, lastValues.data(), secondValues.data(), areaFractions.data(), title,
                             zoneCodes.data());
        enteredList = list;
        enteredIndex = index;
        // The observed entry has to lie directly behind the simulated one; no other place is
        // tried. With listSize 10 and index 9 there is no room behind, so the simulated values
        // alone are entered.
        const int behind = index + 1;
        if (behind < listSize && behind < StatisticsList::kCapacity && (*list)[behind].IsFree()) {
            (*list)[behind].Point(observedDate, observedColumns, observedValues.data(), observedSecondValues.data(),
                                  observedHeaderValues.data(), observedTitle, observedZoneCodes.data());
            observedIndex = behind;
        }
    }

    std::fputs("YY\tMM\tDD\tHH", file);
    for (int c = 1; c <= n; ++c) std::fprintf(file, "\t\"%.0lf\"", zones[ZoneOfColumn(c)].value);
    std::fputc('\n', file);
    FinishHeader(n, "\n");
    // An observed entry has index 1 or more, being one behind another entry, so 0 can mean that
    // there is none.
    return observedIndex > 0 ? observedIndex : 0;
}

namespace {

// The variance of the observed values, 0 when they do not vary. Summed one
// value after the other, P and O*O/m each carry a rounding error of up to
// about m machine epsilons of P (O*O/m is at most P), so a difference
// within 4 m epsilons of P is rounding and not spread: equal values (their
// logarithms above all) would otherwise divide by a few 1e-17.
double ObservedVariance(const FitSums& s) {
    if (!(s.m > 2)) return 0;
    // For observed values 1, 2, 3 the sums are m = 3, O = 6 and P = 14: the spread is 14 - 36/3 =
    // 2 and the variance 2/2 = 1.
    const double spread = s.P - s.O * s.O / s.m;
    if (std::fabs(spread) <= 4 * s.m * std::numeric_limits<double>::epsilon() * s.P) return 0;
    return spread / (s.m - 1);
}

}  // namespace

// The mean squared difference is set against the observed variance. Simulated 1, 2, 4 against
// observed 1, 2, 3 gives Q = 1 and so 1 - (1/2)/1 = 0.5.
double routstatistic::RSquare(const FitSums& s) {
    const double v = ObservedVariance(s);
    if (s.n > 2 && v != 0) return 1 - (s.Q / (s.n - 1)) / v;
    return 1;
}

double routstatistic::CoefficientOfVariation(const FitSums& s) {
    const double v = ObservedVariance(s);
    if (s.n > 2 && v != 0) {
        // Taking out D*D/n removes a constant offset. Simulated 2, 3, 4 against observed 1, 2, 3
        // has Q = 3 and D = 3, so w = 0 and the result is 1, where RSquare gives -0.5.
        const double w = (s.Q - s.D * s.D / s.n) / (s.n - 1);
        if (w != 0) return 1 - w / v;
    }
    return 1;
}

void routstatistic::WriteEfficiency(const FitTable& lin, const FitTable& logarithmic) {
    if (kind == -1) return;
    WriteBuffer();
    if (writeFailed) return;
    const platform::CtrlCIgnored ignored(platform::AfterFile::DefaultAction);
    OpenFile("a+");
    struct Block {
        const char* label;
        const char* shiftZeroLabel;
        const FitTable* sums;
        double (*measure)(const FitSums&);
    };
    const Block blocks[] = {{"lin. R-square", "LIN. R-SQUARE", &lin, &RSquare},
                            {"log. R-square", "LOG. R-SQUARE", &logarithmic, &RSquare},
                            {"coeff.var.lin", "COEFF.VAR.LIN", &lin, &CoefficientOfVariation},
                            {"coeff.var.log", "COEFF.VAR.LOG", &logarithmic, &CoefficientOfVariation}};
    const int n = (HasZoneColumns() || HasListColumns()) ? ZoneColumns() : 0;
    // One decimal fewer than in the table, but not below 0: printf takes a negative precision as
    // none given and would print six decimals.
    const int decimals = precision - 1 > 0 ? precision - 1 : 0;
    for (const Block& b : blocks) {
        std::fputs("----------------------\n", file);
        for (int s = 0; s < kShifts; ++s) {
            std::fprintf(file, "%s\t%d", s == 10 ? b.shiftZeroLabel : b.label, s - 10);
            const std::vector<FitSums>& records = (*b.sums)[static_cast<std::size_t>(s)];
            for (int c = 1; c <= n; ++c) {
                const std::size_t z = static_cast<std::size_t>(ZoneOfColumn(c));
                // Records are indexed by zone position, not by column; a zone beyond the end of
                // the records gets 1, as one without a measure does.
                const double value = z < records.size() ? b.measure(records[z]) : 1.0;
                std::fprintf(file, "\t%.*lf", decimals, value);
            }
            std::fputc('\n', file);
        }
    }
    std::fputs("----------------------\n", file);
    CloseFile();
}

void routstatistic::FreeMemory() {
    if (kind == -1) return;
    // The entry was given the addresses of the observed arrays, so it is released before they are
    // emptied.
    if (enteredList && observedIndex >= 0) enteredList->Release(observedIndex);
    observedIndex = -1;
    observedValues = {};
    observedSecondValues = {};
    observedHeaderValues = {};
    observedZoneCodes = {};
    observedTitle.clear();
    zonalstatistic::FreeMemory();
}

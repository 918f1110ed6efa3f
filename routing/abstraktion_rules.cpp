// The rule modes of an abstraction: a seasonal table on the channel
// discharge (modes 6 and 7) or on a reservoir's volume (mode 8), limited by
// what the receiving channel may still take.
#include <algorithm>

#include "abstraktion.h"

void AL_class::ReadRules(std::FILE* controlFile) {
    if (mode < 6 || mode > 8) return;
    rules.Read(controlFile, RuleSection(), *log);
}

double AL_class::CapByTarget(double value, int j, double q2) const {
    // A table without capacity (or a negative one) sets no limit.
    const double cap = rules.TargetCap(j);
    if (cap < 0 || value + q2 <= cap) return value;
    return std::max(0.0, cap - q2);
}

double AL_class::EvaluateRule(const std::vector<std::vector<double>>& zoneFlows, const ModelDate& date, double Q) {
    lastDate = date;
    const RuleTable::Column c = rules.ColumnOf(static_cast<int>(date.month), static_cast<int>(date.day));
    double value = rules.Lookup(Q, c, RuleTable::AboveTop::LastValue);
    if (targetZone > 0 && targetTributaryZone > 0) {
        // The tributary's flow is a depth over its own slot's area.
        const double q2 =
            DepthToDischarge(zoneFlows[0][static_cast<std::size_t>(targetTributaryZone)], tributaryArea, dt);
        value = CapByTarget(value, c.j, q2);
    }
    return DischargeToDepth(value, ReferenceArea(), dt);
}

double AL_class::EvaluateRuleAtTime(const std::vector<std::vector<std::vector<double>>>& queues, const ModelDate& date,
                                    double V) {
    lastDate = date;
    if (date.month < 1) return 0;
    const RuleTable::Column c = rules.ColumnOf(static_cast<int>(date.month), static_cast<int>(date.day));
    // Without window lines the abstraction is open at every hour, as a
    // reservoir's rule is.
    if (!rules.WindowOpen(c.j, date, true)) return 0;
    double value = rules.Lookup(V, c, RuleTable::AboveTop::LastValue);
    if (targetZone > 0 && targetTributaryZone > 0 && !queues.empty() &&
        static_cast<std::size_t>(targetTributaryZone) < queues[0].size()) {
        const std::vector<double>& queue = queues[0][static_cast<std::size_t>(targetTributaryZone)];
        if (queue.size() > 1) value = CapByTarget(value, c.j, DepthToDischarge(queue[1], tributaryArea, dt));
    }
    return value;
}

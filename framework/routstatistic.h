// The statistics table of routed discharge: one column per routed sub-basin
// and no total, a third header line of per-sub-basin values given by the
// owner (the drained area fractions), a second entry in the statistics list
// for the observed discharge, and at the end of the run a goodness-of-fit
// block of the simulated against the observed discharge for 21 time shifts,
// appended to the same file.
//
// Per step the owner calls ResetZones, AddValue for every sub-basin (zone
// position, value, weight 1) and StoreRoutingStep.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "zonalstatistic.h"

// The sums from which the measures of one sub-basin and one shift are
// computed: compared steps, sum of the differences, sum of the squared
// differences, observed values, their sum and the sum of their squares.
struct FitSums {
    double n = 0;
    double D = 0;
    double Q = 0;
    double m = 0;
    double O = 0;
    double P = 0;

    // One compared step: the simulated and the observed value.
    void Add(double simulated, double observed) {
        const double difference = simulated - observed;
        n += 1;
        D += difference;
        Q += difference * difference;
        m += 1;
        O += observed;
        P += observed * observed;
    }
};

// Per shift -10..+10 (index 0..20) one record per sub-basin, index 1..n.
using FitTable = std::array<std::vector<FitSums>, 21>;

class routstatistic : public zonalstatistic {
public:
    static constexpr int kShifts = 21;

    // `headerValues` (1..numberOfZones) is the owner's and must outlive the
    // table; the third header line and both statistics entries take it.
    routstatistic(int& error, DiagLog& log, StatisticsList* list, int listSize, Matrix relCellArea, int nrows,
                  int ncols, ZoneRecord* zones, const double* headerValues, int numberOfZones, int statCode,
                  int precision, std::string& fileName, const std::string& directory, int outputListLength,
                  const int* outputList);

    // Creates the file with its three header lines, enters the routed
    // values in the first free entry of `list` and the observed values in
    // the entry behind it. Returns the observed entry's index; 0 when the
    // table is off or that entry was not free.
    int WriteHeader(const std::string& title, const std::string& module, StatisticsList* list, int listSize) override;
    ~routstatistic() override;
    void FreeMemory() override;
    // Appends the four blocks of measures (lin. and log. R-square,
    // coeff.var.lin and coeff.var.log) for the 21 shifts.
    virtual void WriteEfficiency(const FitTable& lin, const FitTable& logarithmic);
    virtual void StoreRoutingStep(const ModelDate& date);

    // The measures of one record; 1 where the sums do not allow one.
    static double RSquare(const FitSums& s);
    static double CoefficientOfVariation(const FitSums& s);

    std::int64_t ObservedColumns() const { return observedColumns; }
    const ModelDate& ObservedDate() const { return observedDate; }

private:
    // Zone position of value column c (1..ZoneColumns()).
    int ZoneOfColumn(int c) const;

    const double* headerValues = nullptr;
    ModelDate observedDate;
    std::int64_t observedColumns = 0;
    std::vector<double> observedValues;
    std::vector<double> observedSecondValues;
    std::vector<double> observedHeaderValues;
    std::string observedTitle;
    std::vector<std::int64_t> observedZoneCodes;
    int observedIndex = -1;
};

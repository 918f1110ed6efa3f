// One entry of the land-use table: the parameters of a land-use class per
// Julian-day fixpoint (or, in the old format, per month), with the settings
// of the dynamic phenology, of surface roughness and of the n-factor.
//
// Rows hold n + 1 values for n fixpoints: entries 1..n in table order and
// entry 0 repeating entry n; the fixpoint days hold entry 0 = day n - 366, so
// the interval before the first fixpoint starts at the last fixpoint of the
// year before. Old-format records keep 14 monthly values (entry 0 December,
// entries 1..12, entry 13 January) in the three resistance rows.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "memory_handling.h"

class DiagLog;

// Linear interpolation between (x0, y0) and (x1, y1); y0 when x1 = x0.
double InterpolateLinear(double x0, double y0, double x1, double y1, double x);

// Ends the run for a day of the year outside 0..366 (code 150, no entry).
[[noreturn]] void ThrowDayOfYearError();

// The one rule for an empty land-use layer: a layer value at or below the
// nodata value holds no land use.
inline bool IsEmptyLanduseLayer(double value, double nodata) { return value <= nodata; }

class landuseclass {
public:
    landuseclass();
    explicit landuseclass(int code);

    // --- reading (land-use table) -----------------------------------------
    // Fills the record from an entry of key = value pairs. Any failure logs
    // its entries and ends the run with code 29.
    void ParseTableEntry(DiagLog& log, const std::string& entry, const std::string& methodName);
    // Fills the record from a line of the old format (35 values by position).
    void ReadOldFormat(DiagLog& log, const std::string& line, int soilVariant);
    // The two lists of an entry; false when the key is missing (fixpoint days
    // only) or a value cannot be read.
    bool ReadJulDays(DiagLog& log, const std::string& entry);
    bool ReadSoilTillage(DiagLog& log, const std::string& entry);
    // Reads `count` values of key into entries 1..count of row and sets entry
    // 0 to entry count; false when the key is missing or too few values
    // can be read.
    static bool ReadValueRow(const std::string& entry, const std::string& key, std::vector<double>& row, int count);

    // --- plain accessors -----------------------------------------------------
    const std::string& GetName() const { return Name; }
    int GetCode() const { return Code; }
    void SetCode(int code) { Code = code; }
    int GetMethod() const { return Method; }
    int GetNumberOfFixpoints() const { return NumberOfFixpoints; }
    const std::vector<int>& GetJulDays() const { return JulDays; }
    const std::vector<double>& GetAltDepArray() const { return AltDep; }
    const std::vector<double>& GetForcingThresholdArray() const { return ForcingThreshold; }
    double GetRootDist() const { return RootDist; }
    double GetHReduDry() const { return HReduDry; }
    double GetTReduWet() const { return TReduWet; }
    double GetLimitReduWet() const { return LimitReduWet; }
    double GetIntercepCap() const { return IntercepCap; }
    double GetStressFactorDynPhen() const { return StressFactorDynPhen; }
    double GetFStar() const { return FStar; }
    double GetNfFreezing() const { return nf_freezing; }
    double GetNfThawing() const { return nf_thawing; }

    int GetDP1_t1_dorm() const { return DP1_t1_dorm; }
    double GetDP1_T_Bf() const { return DP1_T_Bf; }
    int GetDP2_t0_dorm() const { return DP2_t0_dorm; }
    int GetDP2_t1_dorm() const { return DP2_t1_dorm; }
    double GetDP2_T_Bc() const { return DP2_T_Bc; }
    double GetDP2_T_Bf() const { return DP2_T_Bf; }
    double GetDP2_Par_a() const { return DP2_Par_a; }
    double GetDP2_Par_b() const { return DP2_Par_b; }
    double GetDP2_Offset_1() const { return DP2_Offset_1; }
    double GetDP2_Offset_2() const { return DP2_Offset_2; }
    int GetDP4_t0_dorm() const { return DP4_t0_dorm; }
    int GetDP4_t1_dorm() const { return DP4_t1_dorm; }
    double GetDP4_T0() const { return DP4_T0; }
    double GetDP4_T1() const { return DP4_T1; }
    double GetDP4_Par_a() const { return DP4_Par_a; }
    double GetDP4_Par_b() const { return DP4_Par_b; }
    double GetDP4_T_xylstop() const { return DP4_T_xylstop; }
    int GetDP4_t_xs1() const { return DP4_t_xs1; }
    int GetDP4_SPSLF() const { return DP4_SPSLF; }
    int GetJDReset_TStart() const { return JDReset_TStart; }
    int GetMaxStartJDforDP1() const { return maxStartJDforDP1; }

    int GetStartVegetationPeriodForBalance() const { return StartVegetationPeriodForBalance; }
    int GetStopVegetationPeriodForBalance() const { return StopVegetationPeriodForBalance; }
    int GetJDVegetationResetForBalance() const { return JDVegetationResetForBalance; }
    void SetJDVegetationResetForBalance(int day) { JDVegetationResetForBalance = day; }
    int GetJDVegetationWriteForBalance() const { return JDVegetationWriteForBalance; }
    void SetJDVegetationWriteForBalance(int day) { JDVegetationWriteForBalance = day; }

    // The tillage days (entries 1..count, entry 0 = day count - 366, or the
    // single entry -9999 without tillage days); days is null for old-format
    // records.
    void GetSoilTillage(int& count, const int*& days) const {
        count = SoilTillageCount;
        days = SoilTillage.empty() ? nullptr : SoilTillage.data();
    }

    int GetVegetationDayState() const { return VegetationDayState; }
    void SetVegetationDayState(int value) { VegetationDayState = value; }
    int GetUpdatedFlag() const { return UpdatedFlag; }
    void SetUpdatedFlag(int value) { UpdatedFlag = static_cast<std::uint8_t>(value & 0xff); }
    int GetDynamicFixpointIndex() const { return DynamicFixpointIndex; }
    int GetInternalParameterMask() const { return InternalParameterMask; }
    void SetInternalParameterMask(int mask) { InternalParameterMask = mask; }
    std::string GetInternalParameterString() const { return useInternalParameters; }
    int UsesInternalParameter(int flag) const { return InternalParameterMask & flag; }

    // Per-cell phenology state, indexed [layer][row][column]; referenced,
    // owned by the land-use parameter grids.
    void SetCellPhenologyGrid(Matrix* table) { CellPhenologyGrid = table; }
    void SetCellForcingSumGrid(Matrix* table) { CellForcingSumGrid = table; }
    void SetCellStartDayGrid(Matrix* table) { CellStartDayGrid = table; }
    // Per layer a stack [row][column][level] of the cells' fixpoint days.
    void SetCellFixpointDayTables(Matrix3d* tables, int count) {
        CellFixpointDayTables = tables;
        CellFixpointCount = count;
    }
    int GetCellFixpointCount() const { return CellFixpointCount; }

    int GetSR_cultivation() const { return SR_cultivation; }
    double GetSR_CropDistX() const { return SR_CropDistX; }
    double GetSR_CropDistY() const { return SR_CropDistY; }
    double GetSR_K_ST() const { return SR_K_ST; }
    double GetSR_C_WR() const { return SR_C_WR; }
    const std::vector<double>& GetSR_rough_coeff1(double& c1, double& c2, double& c3) const;
    const std::vector<double>& GetSR_rough_coeff2(double& c1, double& c2, double& c3) const;

    // --- element accessors with a range test (0..n) -----------------------
    int GetJulDay(int i) const;
    double GetAltDep(int i) const;
    double GetForcingThreshold(int i) const;
    // ForcingThreshold[i] for method 5, else -1; callers pass 1 <= i <= n.
    double GetForcingThresholdUnchecked(int i) const {
        return Method == 5 ? ForcingThreshold[static_cast<std::size_t>(i)] : -1.0;
    }

    // --- day of year, n-factor --------------------------------------------
    // January 1 = 1; February by the Gregorian rule; code 150 outside 0..366.
    int DayOfYear(std::int64_t day, std::int64_t month, std::int64_t year) const;
    int DayOfYearState(std::int64_t day, std::int64_t month, std::int64_t year);
    // The n-factor of a day (-1 for a record without n-factor row); the log
    // and the cell indices are not used.
    double GetNFactorForJulianDay(DiagLog& log, int dayOfYear, int row, int column) const;
    double GetNFactor(DiagLog& log, std::int64_t day, std::int64_t month, std::int64_t year, int row, int column) const;

    // --- seasonal evaluation ------------------------------------------------
    // Each parameter row in its Julian-day form (day of the year) and its
    // date form, at a cell (layer, row, column) of the given altitude. They
    // read the record and the attached per-cell state only and allocate
    // nothing, so cells may be evaluated concurrently. The three resistances
    // of an old-format record follow the monthly scheme.
    double GetRscForJulianDay(DiagLog& log, int dayOfYear, int layer, int row, int column, double altitude) const;
    double GetRsc(DiagLog& log, std::int64_t day, std::int64_t month, std::int64_t year, int layer, int row, int column,
                  double altitude) const;
    double GetRsInterceptionForJulianDay(DiagLog& log, int dayOfYear, int layer, int row, int column,
                                         double altitude) const;
    double GetRsInterception(DiagLog& log, std::int64_t day, std::int64_t month, std::int64_t year, int layer, int row,
                             int column, double altitude) const;
    double GetRsEvaporationForJulianDay(DiagLog& log, int dayOfYear, int layer, int row, int column,
                                        double altitude) const;
    double GetRsEvaporation(DiagLog& log, std::int64_t day, std::int64_t month, std::int64_t year, int layer, int row,
                            int column, double altitude) const;
    double GetZ0ForJulianDay(DiagLog& log, int dayOfYear, int layer, int row, int column, double altitude) const;
    double GetZ0(DiagLog& log, std::int64_t day, std::int64_t month, std::int64_t year, int layer, int row, int column,
                 double altitude) const;
    double GetLAIForJulianDay(DiagLog& log, int dayOfYear, int layer, int row, int column, double altitude) const;
    double GetLAI(DiagLog& log, std::int64_t day, std::int64_t month, std::int64_t year, int layer, int row, int column,
                  double altitude) const;
    double GetVCFForJulianDay(DiagLog& log, int dayOfYear, int layer, int row, int column, double altitude) const;
    double GetVCF(DiagLog& log, std::int64_t day, std::int64_t month, std::int64_t year, int layer, int row, int column,
                  double altitude) const;
    // A failure adds an entry with the cell's coordinates.
    double GetRootDepthForJulianDay(DiagLog& log, int dayOfYear, int layer, int row, int column, double altitude) const;
    double GetRootDepth(DiagLog& log, std::int64_t day, std::int64_t month, std::int64_t year, int layer, int row,
                        int column, double altitude) const;
    double GetAlbedoForJulianDay(DiagLog& log, int dayOfYear, int layer, int row, int column, double altitude) const;
    double GetAlbedo(DiagLog& log, std::int64_t day, std::int64_t month, std::int64_t year, int layer, int row,
                     int column, double altitude) const;
    double GetStemDiameterForJulianDay(DiagLog& log, int dayOfYear, int layer, int row, int column,
                                       double altitude) const;
    double GetStemDiameter(DiagLog& log, std::int64_t day, std::int64_t month, std::int64_t year, int layer, int row,
                           int column, double altitude) const;
    double GetResidueCoverageForJulianDay(DiagLog& log, int dayOfYear, int layer, int row, int column,
                                          double altitude) const;
    double GetResidueCoverage(DiagLog& log, std::int64_t day, std::int64_t month, std::int64_t year, int layer, int row,
                              int column, double altitude) const;

    // The balance vegetation period: the day itself when it opens (start)
    // or closes (stop) the period at the cell, -1 otherwise, 0 when the
    // record names no such fixpoint.
    double GetVegetationPeriodStartForJulianDay(DiagLog& log, int dayOfYear, int layer, int row, int column,
                                                double altitude) const;
    double GetVegetationPeriodStart(DiagLog& log, std::int64_t day, std::int64_t month, std::int64_t year, int layer,
                                    int row, int column, double altitude) const;
    double GetVegetationPeriodStopForJulianDay(DiagLog& log, int dayOfYear, int layer, int row, int column,
                                               double altitude) const;
    double GetVegetationPeriodStop(DiagLog& log, std::int64_t day, std::int64_t month, std::int64_t year, int layer,
                                   int row, int column, double altitude) const;

    // Effective fixpoint days E[0..n] for a phenological start day and an
    // altitude (code 152 for a day outside -1..366); `days` gets n + 1 values.
    void ComputeEffectiveFixpoints(DiagLog& log, int startDay, double altitude, std::vector<int>& days) const;
    // Index 1..n+1 of the first effective fixpoint at or after the day.
    int FindFixpointInterval(DiagLog& log, int dayOfYear, int startDay, double altitude) const;
    // Where a day lies among the fixpoints at a cell: the same for every
    // per-fixpoint row, so that a cell's rows share one search.
    struct FixpointPosition {
        bool given = false;     // false: no fixpoint, every row gives 0
        bool constant = false;  // the value of the lower entry
        int lower = 0;
        int upper = 0;
        double x0 = 0, x1 = 0, x = 0;  // else linear in x between x0 and x1
    };
    FixpointPosition PositionForJulianDay(DiagLog& log, int dayOfYear, int layer, int row, int column,
                                          double altitude) const;
    double ValueAt(const FixpointPosition& position, const std::vector<double>& row) const;
    // The effective fixpoint days 1..n of the cell into days[1..n] (entry 0
    // unused), as every evaluation at the cell sees them: the evaluations
    // depend on the cell only through them (and the day). kPerCell, with
    // nothing written, when the record keeps fixpoint days per cell (which
    // need no shift and cannot fail); kOutsideYear where a day lies outside
    // -1..366, so that an evaluation at the cell fails.
    enum class CellDays { kInYear, kOutsideYear, kPerCell };
    CellDays CellEffectiveDays(int layer, int row, int column, double altitude, int* days) const;
    // True when the record keeps fixpoint days per cell (every cell then has its own).
    bool KeepsCellFixpointDays() const { return (Method == 5 || Method == 6) && CellFixpointDayTables; }
    // The start day of the cell's phenology (-1 while not attached or known,
    // and for methods without a phenology start). Apart from the altitude,
    // the only part of a cell that its effective fixpoint days depend on.
    int CellStartDay(int layer, int r, int c) const {
        if (!IsPhenologyStartMethod() || !CellStartDayGrid) return -1;
        // A cell value beyond any day (or no number) stays beyond every day
        // of the year, so that the fixpoint check reports it.
        const double v = std::trunc(CellStartDayGrid[layer][r][c]);
        return v >= -1e6 && v <= 1e6 ? static_cast<int>(v) : -1000000;
    }
    // True when CellEffectiveDays gives every cell the same days on every day
    // of the run, the shift by its altitude alone: no phenology start day of
    // the cell's own.
    bool EffectiveDaysFixed() const { return !(IsPhenologyStartMethod() && CellStartDayGrid); }

    // Read-only views for the evaluators and for checks of the reader.
    const std::vector<double>& AlbedoRow() const { return Albedo; }
    const std::vector<double>& RscRow() const { return rsc; }
    const std::vector<double>& RsInterceptionRow() const { return rs_interception; }
    const std::vector<double>& RsEvaporationRow() const { return rs_evaporation; }
    const std::vector<double>& LAIRow() const { return LAI; }
    const std::vector<double>& Z0Row() const { return Z0; }
    const std::vector<double>& VCFRow() const { return VCF; }
    const std::vector<double>& RootDepthRow() const { return RootDepth; }
    const std::vector<double>& StemDiameterRow() const { return SR_StemDiameter; }
    const std::vector<double>& ResidueCoverageRow() const { return SR_ResidCovrg; }
    const std::vector<double>& NFactorRow() const { return NFactor; }
    const std::vector<int>& EffectiveJulDayRow() const { return EffectiveJulDays; }

private:
    struct EntryFailure {};  // a failure inside an entry, turned into code 29

    void ReadEntryKeys(DiagLog& log, const std::string& text);
    void RequirePhenologyKey(DiagLog& log, const std::string& text, const char* key, int& target) const;
    void RequirePhenologyKey(DiagLog& log, const std::string& text, const char* key, double& target) const;
    int EffectiveDay(DiagLog& log, int i, int startDay, double altitude) const;
    // EffectiveDay without its check of the range, in double: an altitude
    // that is no number or a shift beyond any day of the year is no int.
    double UncheckedEffectiveDay(int i, int startDay, double altitude) const;
    double EvaluateFixpointRow(DiagLog& log, const std::vector<double>& row, int dayOfYear, int layer, int r, int c,
                               double altitude) const;
    // The monthly scheme of an old-format resistance row, for a date and for
    // a day of a year of 365 days.
    double EvaluateMonthlyRow(const std::vector<double>& row, std::int64_t day, std::int64_t month,
                              std::int64_t year) const;
    double EvaluateMonthlyRowForJulianDay(const std::vector<double>& row, int dayOfYear) const;
    double EvaluateResistance(DiagLog& log, const std::vector<double>& row, int dayOfYear, int layer, int r, int c,
                              double altitude) const;
    double EvaluateResistance(DiagLog& log, const std::vector<double>& row, std::int64_t day, std::int64_t month,
                              std::int64_t year, int layer, int r, int c, double altitude) const;
    const double* CellFixpointDays(int layer, int r, int c) const;
    // Index of the last per-cell fixpoint at or before the day (0..n-1).
    int CellFixpointBefore(const double* p, double day) const;
    bool IsPhenologyStartMethod() const { return Method == 3 || Method == 4 || Method == 6; }

    std::string Name;
    int Code = 0;
    int Method = 0;
    int NumberOfFixpoints = 0;
    int CellFixpointCount = 0;
    int StartVegetationPeriodForBalance = 0;
    int StopVegetationPeriodForBalance = 1000;
    int JDVegetationResetForBalance = 1;
    int JDVegetationWriteForBalance = 0;
    int InternalParameterMask = 255;
    std::string useInternalParameters = "11111111";
    Matrix3d* CellFixpointDayTables = nullptr;
    Matrix* CellStartDayGrid = nullptr;
    Matrix* CellPhenologyGrid = nullptr;
    Matrix* CellForcingSumGrid = nullptr;
    int VegetationDayState = 0;
    int DynamicFixpointIndex = 0;
    std::vector<int> JulDays;
    std::vector<int> EffectiveJulDays;
    std::vector<double> rsc;
    std::vector<double> rs_interception;
    std::vector<double> rs_evaporation;
    std::vector<double> Albedo;
    std::vector<double> LAI;
    std::vector<double> Z0;
    std::vector<double> VCF;
    std::vector<double> RootDepth;
    std::vector<double> AltDep;
    std::vector<double> ForcingThreshold;
    double RootDist = 0.0;
    double HReduDry = 0.0;
    double TReduWet = 0.0;
    double LimitReduWet = 0.0;
    double FStar = 0.0;
    int JDReset_TStart = 0;
    int DP1_t1_dorm = 0;
    double DP1_T_Bf = 0.0;
    int DP2_t0_dorm = 0;
    int DP2_t1_dorm = 0;
    double DP2_T_Bc = 0.0;
    double DP2_T_Bf = 0.0;
    double DP2_Par_a = 0.0;
    double DP2_Par_b = 0.0;
    double DP2_Offset_1 = 0.0;
    double DP2_Offset_2 = 0.0;
    int DP4_t0_dorm = 0;
    int DP4_t1_dorm = 0;
    double DP4_T0 = 0.0;
    double DP4_T1 = 0.0;
    double DP4_Par_a = 0.0;
    double DP4_Par_b = 0.0;
    double DP4_T_xylstop = 0.0;
    int DP4_t_xs1 = 0;
    int DP4_SPSLF = 0;
    int maxStartJDforDP1 = 0;
    std::uint8_t UpdatedFlag = 0;
    double StressFactorDynPhen = 0.0;
    double IntercepCap = -1.0;
    std::vector<int> SoilTillage;
    int SoilTillageCount = 0;
    int SR_cultivation = 0;
    std::vector<double> SR_StemDiameter;
    std::vector<double> SR_ResidCovrg;
    double SR_CropDistX = 0.0;
    double SR_CropDistY = 0.0;
    double SR_K_ST = 0.0;
    double SR_C_WR = 0.0;
    std::vector<double> SR_rough_coeff1;
    std::vector<double> SR_rough_coeff2;
    std::vector<double> NFactor;
    double nf_freezing = -1.0;
    double nf_thawing = -1.0;
    int DaysPerMonth[13] = {31, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
};

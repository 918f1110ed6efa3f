// Base of every sub-model: reads the common head of the sub-model's own
// control-file section (flow control parameter and time interval), holds the
// run's coordinates and the sun geometry, and does the common part of the
// per-step operation.
//
// A derived constructor runs this one, returns at once when the sub-model is
// off (GetFlowControlParameter() == 0: the control file is closed already),
// and otherwise goes on reading its own values from the open control file,
// ending with CloseControlFile().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "memory_handling.h"
#include "model_context.h"
#include "modelobject.h"
#include "sungeometry.h"

class DiagLog;
class zonalstatistic;
struct tracer_info;

class teilmodellklasse : public modelobject {
public:
    // stateFlag is kept for GetStateFlag; a missing section is fatal (17)
    // when sectionRequired, otherwise the sub-model stays off.
    teilmodellklasse(DiagLog& log, const std::string& moduleName, const ModelContext& context, int stateFlag,
                     bool sectionRequired);
    ~teilmodellklasse() override = default;

    virtual int GetFlowControlParameter() { return flowControlParameter; }
    virtual int GetTimeStep() { return static_cast<int>(timeStep); }  // minutes, cut to a whole number
    virtual int GetStateFlag() { return stateFlag; }
    virtual void SetStateFlag(int flag) { stateFlag = flag; }
    virtual void ReportFPE(int i1, int i2, int i3, int i4, double a1, double a2, double a3, double a4, double a5);

    // --- sun geometry (degrees and clock hours; see sungeometry.h) ----------
    virtual double Declination(int day, int month);
    virtual double EquationOfTime(int day, int month);  // hours
    virtual double SunElevation(int day, int month, double latitude, double longitude, double hour);
    virtual void SunPosition(int day, int month, double& azimuth, double& elevation, double latitude, double longitude,
                             double hour);
    virtual double CosAngle(double azimuth1, double zenith1, double azimuth2, double zenith2);
    virtual void SunriseSunset(int day, int month, double& sunrise, double& sunset, double latitude, double longitude);
    // Daylight of the current step (current model date, time step and time
    // offset) into sunFraction, nightFraction, darkBeforeSunrise,
    // darkAfterSunset, nightFlag, sunrise, sunset and the sunlit parts.
    virtual void SunshineFraction();

    // Substance grids of the sub-model; error receives 0 or the failure code.
    virtual void InitTracers(int& error, int count, tracer_info* list, StatisticsList* statisticsList,
                             int statisticsListSize);

    virtual double Multiply(double a, double b) { return a * b; }
    // 0 when the weights add up to 0.
    virtual double WeightedMean(double a, double b, double weightA, double weightB);
    // a * b / (b - c); 0 when b equals c.
    virtual double ConcentrationAfterLoss(double a, double b, double c);

    virtual void DeleteTracers();

    // The zones of the sub-model's own statistics, from the pool grid
    // "zonegrid_soilmodel" (missing: 33): zoneMatrix is its matrix, zoneTable
    // one record per zone (1..numberOfZones, ascending codes; record 0 holds
    // code 1 and, in `share`, the area of all zones in km²), zoneIndex the
    // position of every code 0..largestZoneCode (0 for codes without zone).
    // A code is the cell value rounded to a whole number. Fatal: a code
    // outside 0..32767 (3), more than 16000 codes (4), no cell with a zone
    // (7), more than 10000 zones (4).
    void ReadZoneGrid(Matrix& zoneMatrix, std::vector<ZoneRecord>& zoneTable, std::vector<int>& zoneIndex,
                      int& numberOfZones, int& largestZoneCode);

    // Common part of every sub-model's step: stores the date and logs the
    // date line once per message interval. Does nothing when the sub-model
    // is off.
    virtual void RunTimeStep(const ModelDate& date);

    // Read-only views for the driver and tests.
    double TimeStepMinutes() const { return timeStep; }
    double StepsPerDay() const { return stepsPerDay; }
    double SunFraction() const { return sunFraction; }
    double NightFraction() const { return nightFraction; }
    int NightFlag() const { return nightFlag; }
    double Sunrise() const { return sunrise; }
    double Sunset() const { return sunset; }
    double DarkBeforeSunrise() const { return darkBeforeSunrise; }
    double DarkAfterSunset() const { return darkAfterSunset; }
    const sungeometry::SunlitParts& SunlitTime() const { return sunlitTime; }
    int TracerCount() const { return tracerCount; }

    // The date line of RunTimeStep, without its log framing.
    static std::string DateLine(const std::string& name, const ModelDate& date);

protected:
    // Closes the control file after the sub-model has read its section; a
    // failure is fatal (11).
    void CloseControlFile();
    // A file name and its code on one control-file line, the rest of the
    // line dropped; a missing or too long entry is a control-file error.
    void ReadNameAndCode(std::string& name, int& code, const std::string& label);
    // The glacier cells of the snow model ("GlacierizedCells", else
    // "ice_firn"); nullptr when neither is in the pool.
    Matrix GlacierCellsGrid();

    // One substance of InitTracers.
    struct TracerRecord {
        std::vector<ZoneRecord> zones;
        zonalstatistic* statistics = nullptr;
        std::string statisticsFileName;
        std::string gridFileName;
        int storageIndex = 0;
        int outflowIndex = 0;
        Matrix storageConcentration = nullptr;
        Matrix outflowConcentration = nullptr;
    };

    int tracerCount = 0;
    tracer_info* tracerList = nullptr;
    std::vector<TracerRecord> tracerRecords;  // used from index 1

    int flowControlParameter = 0;  // 0: the sub-model is off
    int readMode = 0;              // 1: read the state grids from files
    int method = 0;
    int fpeReportFlag = 0;
    double timeStep = 0;  // minutes
    double stepsPerDay = 0;
    int stateFlag = 0;
    double latitude = 0;  // degrees
    double longitude = 0;
    double referenceMeridian = 0;
    double sunFraction = 0;
    double nightFraction = 0;
    double darkBeforeSunrise = 0;  // hours of the step
    double darkAfterSunset = 0;
    int nightFlag = 0;
    double sunrise = 0;  // hours 0..24
    double sunset = 0;
    sungeometry::SunlitParts sunlitTime;  // where the step's sunlit hours lie
    static constexpr double kPi = 3.141592653;
    static constexpr double kDegreesPerRadian = 180.0 / kPi;
    double timeShiftToLocal = 0;  // hours from data time to local time
};

// Irrigation settings and table.
#include "defltuzr.h"
#include "diaglog.h"
#include "model_error.h"
#include "table_text.h"

// Reads the irrigation switch and, if it is on, the table of irrigation types from the open
// control file. Variants below 2 skip this and keep the switch at the 0 set by InitStep.
// ReadIrrigation fills the records from slot 1, keeps the count in slot 0 and sets irrigationTable
// at the very end, so a row that fails leaves it null. The method of a type decides what the rest
// of its row must hold, and a malformed row ends in ModelError 29.
void defaultini::ReadIrrigationIfUsed(int variant) {
    if (variant >= 2) ReadIrrigation();
}

// Earlier results are cleared first. With the switch at 0 the method therefore returns with no
// records, a null table and a code list that has only slot 0.
void defaultini::ReadIrrigation() {
    irrigationStore_.records.clear();
    irrigationTable = nullptr;
    irrigationCodes_.assign(1, 0);

    FindSection("[irrigation]", true);
    ReadControlValue(irrigationSwitch_, "irrigation switch (0 or 1) ");
    if (irrigationSwitch_ == 0) return;

    FindSection("[irrigation_table]", true);
    int count = 0;
    if (!controlFile.ReadInteger(count) || count < 0 || count > table_text::kMaxEntryCount)
        ControlFileError("number of irrigation types in [irrigation_table] ", objectName);
    std::vector<IrrigationRecord>& records = irrigationStore_.records;
    // One record more than types, because types count from 1: three types give four records, and
    // slot 0 ends up with code 3 as the table length. A count of 0 is accepted and leaves slot 0
    // alone.
    records.assign(static_cast<std::size_t>(count) + 1, IrrigationRecord{});
    for (int k = 0; k <= count; ++k) records[static_cast<std::size_t>(k)].code = k;
    records[0].code = count;

    for (int k = 1; k <= count; ++k) {
        IrrigationRecord& r = records[static_cast<std::size_t>(k)];
        if (!controlFile.ReadInteger(r.code) || !controlFile.ReadToken(r.name) ||
            r.name.size() > IrrigationRecord::kMaxNameLength || !controlFile.ReadInteger(r.method) ||
            !controlFile.ReadInteger(r.origin)) {
            *log << "FATAL: for irrigation code " << k
                 << ": code, name, method, or origin could not be read correctly\n[end-entry]";
            throw ModelError(29);
        }
        // A row of method 4 has a ratio in place of the two psi values. These get fixed values
        // instead, and the continue skips the reads below, which would otherwise take numbers from
        // the next row.
        if (r.method == 4) {
            if (!controlFile.ReadDouble(r.minRatio)) {
                *log << "FATAL: for irrigation code " << k << ": min(ETR/ETP) could not be read correctly\n[end-entry]";
                throw ModelError(29);
            }
            r.psiDry = 20.0;
            r.psiWet = 3.45;
            continue;
        }
        // The other methods need both values, also 1 and 2, whose schedule follows them in the
        // row.
        if (!controlFile.ReadDouble(r.psiDry) || !controlFile.ReadDouble(r.psiWet)) {
            *log << "FATAL: for irrigation code " << k
                 << ": psi_dry or psi_wet could not be read correctly\n[end-entry]";
            throw ModelError(29);
        }
        if (r.method == 1) {
            int events = 0;
            if (!controlFile.ReadInteger(events) || events < 0 || events > table_text::kMaxEntryCount) {
                *log << "FATAL: for irrigation code " << k << ": tabcnt could not be read correctly\n[end-entry]";
                throw ModelError(29);
            }
            // Each event is a month, a day and an amount: after a count of 2, the numbers 5 1 20 6
            // 15 25 give 20 on 1 May and 25 on 15 June.
            for (int i = 1; i <= events; ++i) {
                long month = 0, day = 0;
                double amount = 0;
                // A date that is no day of a year would never be irrigated.
                if (!controlFile.ReadInteger(month) || !controlFile.ReadInteger(day) ||
                    !controlFile.ReadDouble(amount) || month < 1 || month > 12 || day < 1 || day > 31) {
                    *log << "FATAL: for irrigation code " << k << " month[" << i << "] or day[" << i << "] or amount["
                         << i << "] could not be read\n[end-entry]";
                    throw ModelError(29);
                }
                r.AddEvent(month, day, amount);
            }
        } else if (r.method == 2) {
            std::string text;
            // The schedule is a text of several words, so it is taken as a line and not token by
            // token.
            controlFile.ReadLine(text);
            if (!ParseIrrigationCalendar(text, daysPerMonth, r, *log)) IrrigationDescriptionError(k);
        }
    }

    // The codes as read, at the same positions as in the records. Slot 0 stays 0 here, while
    // records[0].code holds the count.
    irrigationCodes_.assign(static_cast<std::size_t>(count) + 1, 0);
    for (int k = 1; k <= count; ++k)
        irrigationCodes_[static_cast<std::size_t>(k)] = records[static_cast<std::size_t>(k)].code;
    irrigationTable = &irrigationStore_;
}

// The position is the place of the row in the table, counted from 1, and can differ from the code
// read there. The method does not return, so its caller needs no handling after the call.
void defaultini::IrrigationDescriptionError(int position) {
    *log << "FATAL: irrigation description for irrigation type " << position << " is wrong "
         << "there are 4 possible ways to define irrigation rules:\ntwo schedule variants:\n"
            "1.: \"starting from MM DD with XX mm to MM DD with YY mm every ZZ day\"\n"
            "2.: \"starting from MM DD with XX mm AA times every ZZ days\"\n"
            " where MM and DD are Month and day, XX is the first irrigation amount \n"
            " per irrigation event in mm/day, ZZ is the time step (e.g. every 4 days..),\n"
            " YY is the last irrigation amount in mm/day (it is linearly interpolated)\n"
            " and AA is a repeat counter (only in the secound format).\n"
            " The model recognises both formats by the different formats by analysing the\n"
            " key-words \"starting from\", \"to\" and \"times\"\n"
            " note: there may be defined multiple irrigation schemes in one row,\n"
            " but they have to be of the same type (1. or 2.) \n"
            " and they have to be seperated by a semicolon (;)\n"
            " 3.: irrigation control by demand (1): suction (psi) for start and end of irrigation must be provided\n"
            " 4.: irrigation control by demand (2): ratio between ETR and ETP for irrigation start must be provided\n"
            "[end-entry]";
    throw ModelError(29);
}

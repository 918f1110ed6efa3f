// A routing description's sub-block of the state file: the queues, storage
// outflows and flood-plain shares of its channels and its reservoirs'
// contents; and the same values with every digit in the added lines.
#include <cstdio>

#include "diaglog.h"
#include "model_error.h"
#include "routingclass.h"
#include "statereader.h"

namespace {

// Saves and restores what a description carries between steps, in two forms: a readable block with
// rounded values, and records whose labels are built from a kind, the description and two indices.
// WriteStorageContent and ReadStorageContent walk the block in the same sequence, so a change in
// one needs the same change in the other. RestoreStateLines refines the values that
// ReadStorageContent has put in place with the records of AddStateLines, so it has to run second.
// Queue and sub-channel sizes come from the set-up, not from the file.
std::string Label(const char* kind, int d, int a, int b) {
    return std::string(kind) + "[" + std::to_string(d) + "." + std::to_string(a) + "." + std::to_string(b) + "]";
}

}  // namespace

// The further codes come first and the channel's own slot last, and the order of the state file
// follows from this. Code 5 with further codes 7 and 9 gives zoneIndex[7], zoneIndex[9],
// zoneIndex[5]. An inflow channel has one slot, behind the zones.
std::vector<int> routingclass::ChannelSlots(int k) const {
    std::vector<int> slots;
    if (!IsInflowChannel(k))
        for (int code : PastSlotZero(channels)[k].further) slots.push_back(zoneIndex[code]);
    slots.push_back(Slot(k));
    return slots;
}

void routingclass::WriteStorageContent(std::string& out) {
    const auto& queues = *flows.queues;
    // The leading code is what ReadStorageContent compares; it skips the list of tributaries with
    // the rest of the line.
    statefile::Put(out, "%d (routing subbasin with tributaries", tgCode);
    for (int k = 1; k <= counts.OL; ++k) statefile::Put(out, " %d", PastSlotZero(channels)[k].code);
    out += "\n";

    const auto writeQueue = [&](int t, int slot) {
        const std::vector<double>& q = queues[static_cast<std::size_t>(t)][static_cast<std::size_t>(slot)];
        // Values start at position 1. The line breaks after ten values are for legibility, as the
        // reader goes by the size of the queue.
        for (std::size_t i = 1; i < q.size(); ++i) {
            statefile::Put(out, "%g ", q[i]);
            if (i % 10 == 0) out += "\n";
        }
    };
    const auto writeSubchannels = [&](int k, int label) {
        const wqtab& w = PastSlotZero(channels)[k].table;
        for (int s = 1; s <= static_cast<int>(w.nc); ++s) {
            const std::vector<double>& qaus = PastSlotZero(w.Qaus)[s];
            for (int i = 1; i <= subintervals; ++i) statefile::Put(out, "%g ", qaus[static_cast<std::size_t>(i)]);
            statefile::Put(out, " (wqtab[local tributary %d].Qaus[subchannel %d][1..%d])\n", label, s, subintervals);
            statefile::Put(out, "%g (wqtab[local tributary %d].qvzuq[subchannel %d])\n", PastSlotZero(w.qvzuq)[s],
                           label, s);
        }
    };

    for (int k = 1; k <= counts.OL + counts.SUMTRIB; ++k)
        for (int slot : ChannelSlots(k)) {
            for (int t = 0; t <= tracerCount; ++t) {
                statefile::Put(out, "%d %d (tracer/flow index and tributary subbasin)\n", t, slot);
                writeQueue(t, slot);
                out += "\n";
            }
            // These values belong to the channel and not to the slot, so a summed channel with
            // three slots writes them three times, and the reader expects each copy.
            writeSubchannels(k, k);
        }
    for (int i = 1; i <= counts.ZL; ++i) {
        const int k = counts.OL + counts.SUMTRIB + i;
        const int slot = Slot(k);
        for (int t = 0; t <= tracerCount; ++t) {
            statefile::Put(out, "%d %d (tracer/flow index and external inflow)\n", t, slot);
            writeQueue(t, slot);
        }
        out += "\n";
        // k finds the table, while the printed label is the inflow's own number i.
        writeSubchannels(k, i);
    }
    statefile::Put(out, "%d (number of reservoirs)\n", counts.SP);
    for (int r = 1; r <= counts.SP; ++r) {
        for (double v : PastSlotZero(reservoirs)[r].Content()) statefile::Put(out, "%lg ", v);
        statefile::Put(out, " (reservoir %d)\n", r);
    }
    out += "\n\n";
}

// Unlike the block, this writes the sub-channel records once per channel, labelled with k, while
// queues are labelled with their slot: queue[2.0.5] is the water queue of slot 5 in description 2.
void routingclass::AddStateLines(std::string& out, int d) {
    const auto& queues = *flows.queues;
    for (int k = 1; k <= static_cast<int>(channels.size()) - 1; ++k) {
        for (int slot : ChannelSlots(k))
            for (int t = 0; t <= tracerCount; ++t) {
                const std::vector<double>& q = queues[static_cast<std::size_t>(t)][static_cast<std::size_t>(slot)];
                statefile::AddLine(out, Label("queue", d, t, slot), "storage elements of the channel's input",
                                   q.data() + 1, q.size() - 1);
            }
        const wqtab& w = PastSlotZero(channels)[k].table;
        for (int s = 1; s <= static_cast<int>(w.nc); ++s) {
            const std::vector<double>& qaus = PastSlotZero(w.Qaus)[s];
            statefile::AddLine(out, Label("Qaus", d, k, s), "storage outflows of the sub-channel", qaus.data() + 1,
                               static_cast<std::size_t>(subintervals));
            statefile::AddLine(out, Label("qvzuq", d, k, s), "flood-plain share of the sub-channel",
                               &PastSlotZero(w.qvzuq)[s], 1);
        }
    }
    for (int r = 1; r <= counts.SP; ++r)
        statefile::AddLine(out, Label("reservoir", d, r, 0), "content per tracer",
                           PastSlotZero(reservoirs)[r].Content());
}

// Visits the same labels as AddStateLines. The values must already hold what the block gave, and
// each format must be the one the block was written with, because Refined receives both.
void routingclass::RestoreStateLines(const statefile::AddedLines& added, int d, const std::string& path) {
    // The caller warned about a file without added lines: here a record
    // that is not there was cut off.
    const auto take = [&](const std::string& label, double* values, std::size_t n, double minimum, const char* format) {
        const std::vector<double>* v = added.Find(label);
        // The record is checked as a whole before a value changes: it must exist, have the length
        // the set-up expects and keep to the minimum.
        if (!v || v->size() != n || !statefile::ValuesFit(*v, minimum)) {
            *log << "FATAL: error reading " << label << " in file " << path << ": " << n << " finite values "
                 << (minimum < 0 ? "" : "of at least 0 ") << "expected[end-entry]";
            throw ModelError(71);
        }
        for (std::size_t i = 0; i < n; ++i) values[i] = statefile::Refined(values[i], v, i, format);
    };
    auto& queues = *flows.queues;
    for (int k = 1; k <= static_cast<int>(channels.size()) - 1; ++k) {
        for (int slot : ChannelSlots(k))
            for (int t = 0; t <= tracerCount; ++t) {
                std::vector<double>& q = queues[static_cast<std::size_t>(t)][static_cast<std::size_t>(slot)];
                // Water may not be negative, whereas a concentration may go down to -kLargest.
                take(Label("queue", d, t, slot), q.data() + 1, q.size() - 1, t == 0 ? 0 : -statefile::kLargest, "%g");
            }
        wqtab& w = PastSlotZero(channels)[k].table;
        for (int s = 1; s <= static_cast<int>(w.nc); ++s) {
            take(Label("Qaus", d, k, s), PastSlotZero(w.Qaus)[s].data() + 1, static_cast<std::size_t>(subintervals), 0,
                 "%g");
            take(Label("qvzuq", d, k, s), &PastSlotZero(w.qvzuq)[s], 1, -statefile::kLargest, "%g");
        }
    }
    for (int r = 1; r <= counts.SP; ++r) {
        SP_class& reservoir = PastSlotZero(reservoirs)[r];
        std::vector<double>& content = reservoir.Content();
        take(Label("reservoir", d, r, 0), content.data(), content.size(), 0, "%lg");
        // ReadStorageContent set the lake's grid from the rounded volume, so it is set again from
        // the refined one.
        if (reservoir.IsLake()) reservoir.LevelToGrid(reservoir.Volume());
    }
}

// The channels and queues must be set up before, since their sizes decide how many numbers are
// taken. fail throws, so a mismatch ends the reading, and values read before it stay in place.
void routingclass::ReadStorageContent(StateReader& in, const std::string& path) {
    auto& queues = *flows.queues;
    const auto fail = [&](const char* what, int position) {
        *log << "FATAL: error reading " << what << " in file " << path << " (position " << position << ")[end-entry]";
        throw ModelError(71);
    };
    in.position = 1;
    if (in.Integer() != tgCode) fail("subbasin code", 1);
    in.SkipLine();

    const auto readQueue = [&](int t, int slot) {
        ++in.position;
        const int tracer = in.Integer();
        const int index = in.Integer();
        in.SkipLine();
        // Both indices must match before the queue is filled; otherwise numbers of another tracer
        // or channel would be taken for this one.
        if (tracer != t) fail("tracer code", in.position);
        if (index != slot) fail("tributary index", in.position);
        std::vector<double>& q = queues[static_cast<std::size_t>(t)][static_cast<std::size_t>(slot)];
        // flows are not negative; a concentration may be anything finite
        for (std::size_t i = 1; i < q.size(); ++i) q[i] = t == 0 ? in.Storage() : in.Real();
    };
    const auto readSubchannels = [&](int k) {
        wqtab& w = PastSlotZero(channels)[k].table;
        for (int s = 1; s <= static_cast<int>(w.nc); ++s) {
            std::vector<double>& out = PastSlotZero(w.Qaus)[s];
            for (int i = 1; i <= subintervals; ++i) out[static_cast<std::size_t>(i)] = in.Storage();
            // The rest of the line is the writer's label, whose digits must not be read as the
            // next value.
            in.SkipLine();
            ++in.position;
            PastSlotZero(w.qvzuq)[s] = in.Real();
            in.SkipLine();
            ++in.position;
        }
    };

    for (int k = 1; k <= counts.OL + counts.SUMTRIB; ++k)
        for (int slot : ChannelSlots(k)) {
            for (int t = 0; t <= tracerCount; ++t) readQueue(t, slot);
            // Runs once per slot, as in the writer; the copies of a summed channel overwrite one
            // another and the last one stays.
            readSubchannels(k);
        }
    for (int i = 1; i <= counts.ZL; ++i) {
        const int k = counts.OL + counts.SUMTRIB + i;
        for (int t = 0; t <= tracerCount; ++t) readQueue(t, Slot(k));
        readSubchannels(k);
    }
    const int count = in.Integer();
    in.SkipLine();
    // Checked before the contents, as each line that follows needs a reservoir to receive it.
    if (count != counts.SP) fail("reservoir code", in.position + 1);
    for (int r = 1; r <= counts.SP; ++r) {
        SP_class& reservoir = PastSlotZero(reservoirs)[r];
        std::vector<double>& content = reservoir.Content();
        // the volume is a storage, the concentrations behind it any finite value
        for (std::size_t t = 0; t < content.size(); ++t) content[t] = t == 0 ? in.Storage() : in.Real();
        in.SkipLine();
        // The grids hold the set-up's water until now: the lake continues
        // from the stored volume.
        if (reservoir.IsLake()) reservoir.LevelToGrid(reservoir.Volume());
    }
}

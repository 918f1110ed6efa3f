// A routing description's sub-block of the state file: the queues, storage
// outflows and flood-plain shares of its channels and its reservoirs'
// contents.
#include <cstdio>

#include "diaglog.h"
#include "routingclass.h"
#include "statereader.h"

std::vector<int> routingclass::ChannelSlots(int k) const {
    std::vector<int> slots;
    if (!IsInflowChannel(k))
        for (int code : channels[static_cast<std::size_t>(k)].further) slots.push_back(zoneIndex[code]);
    slots.push_back(Slot(k));
    return slots;
}

void routingclass::WriteStorageContent(std::FILE* file) {
    const auto& queues = *flows.queues;
    std::fprintf(file, "%d (routing subbasin with tributaries", tgCode);
    for (int k = 1; k <= counts.OL; ++k) std::fprintf(file, " %d", channels[static_cast<std::size_t>(k)].code);
    std::fprintf(file, "\n");

    const auto writeQueue = [&](int t, int slot) {
        const std::vector<double>& q = queues[static_cast<std::size_t>(t)][static_cast<std::size_t>(slot)];
        for (std::size_t i = 1; i < q.size(); ++i) {
            std::fprintf(file, "%g ", q[i]);
            if (i % 10 == 0) std::fprintf(file, "\n");
        }
    };
    const auto writeSubchannels = [&](int k, int label) {
        const wqtab& w = channels[static_cast<std::size_t>(k)].table;
        for (int s = 1; s <= static_cast<int>(w.nc); ++s) {
            const std::vector<double>& out = w.Qaus[static_cast<std::size_t>(s)];
            for (int i = 1; i <= subintervals; ++i) std::fprintf(file, "%g ", out[static_cast<std::size_t>(i)]);
            std::fprintf(file, " (wqtab[local tributary %d].Qaus[subchannel %d][1..%d])\n", label, s, subintervals);
            std::fprintf(file, "%g (wqtab[local tributary %d].qvzuq[subchannel %d])\n",
                         w.qvzuq[static_cast<std::size_t>(s)], label, s);
        }
    };

    for (int k = 1; k <= counts.OL + counts.SUMTRIB; ++k)
        for (int slot : ChannelSlots(k)) {
            for (int t = 0; t <= tracerCount; ++t) {
                std::fprintf(file, "%d %d (tracer/flow index and tributary subbasin)\n", t, slot);
                writeQueue(t, slot);
                std::fprintf(file, "\n");
            }
            writeSubchannels(k, k);
        }
    for (int i = 1; i <= counts.ZL; ++i) {
        const int k = counts.OL + counts.SUMTRIB + i;
        const int slot = Slot(k);
        for (int t = 0; t <= tracerCount; ++t) {
            std::fprintf(file, "%d %d (tracer/flow index and external inflow)\n", t, slot);
            writeQueue(t, slot);
        }
        std::fprintf(file, "\n");
        writeSubchannels(k, i);
    }
    std::fprintf(file, "%d (number of reservoirs)\n", counts.SP);
    for (int r = 1; r <= counts.SP; ++r) {
        for (double v : reservoirs[static_cast<std::size_t>(r)].Content()) std::fprintf(file, "%lg ", v);
        std::fprintf(file, " (reservoir %d)\n", r);
    }
    std::fprintf(file, "\n\n");
}

void routingclass::ReadStorageContent(StateReader& in, const std::string& path) {
    auto& queues = *flows.queues;
    const auto fail = [&](const char* what, int position) {
        *log << "FATAL: error reading " << what << " in file " << path << " (position " << position << ")[end-entry]";
        throw 71;
    };
    in.position = 1;
    if (in.Integer() != tgCode) fail("subbasin code", 1);
    in.SkipLine();

    const auto readQueue = [&](int t, int slot) {
        ++in.position;
        const int tracer = in.Integer();
        const int index = in.Integer();
        in.SkipLine();
        if (tracer != t) fail("tracer code", in.position);
        if (index != slot) fail("tributary index", in.position);
        std::vector<double>& q = queues[static_cast<std::size_t>(t)][static_cast<std::size_t>(slot)];
        for (std::size_t i = 1; i < q.size(); ++i) q[i] = in.Real();
    };
    const auto readSubchannels = [&](int k) {
        wqtab& w = channels[static_cast<std::size_t>(k)].table;
        for (int s = 1; s <= static_cast<int>(w.nc); ++s) {
            std::vector<double>& out = w.Qaus[static_cast<std::size_t>(s)];
            for (int i = 1; i <= subintervals; ++i) out[static_cast<std::size_t>(i)] = in.Real();
            in.SkipLine();
            ++in.position;
            w.qvzuq[static_cast<std::size_t>(s)] = in.Real();
            in.SkipLine();
            ++in.position;
        }
    };

    for (int k = 1; k <= counts.OL + counts.SUMTRIB; ++k)
        for (int slot : ChannelSlots(k)) {
            for (int t = 0; t <= tracerCount; ++t) readQueue(t, slot);
            readSubchannels(k);
        }
    for (int i = 1; i <= counts.ZL; ++i) {
        const int k = counts.OL + counts.SUMTRIB + i;
        for (int t = 0; t <= tracerCount; ++t) readQueue(t, Slot(k));
        readSubchannels(k);
    }
    const int count = in.Integer();
    in.SkipLine();
    if (count != counts.SP) fail("reservoir code", in.position + 1);
    for (int r = 1; r <= counts.SP; ++r) {
        SP_class& reservoir = reservoirs[static_cast<std::size_t>(r)];
        for (double& v : reservoir.Content()) v = in.Real();
        in.SkipLine();
        // The grids hold the set-up's water until now: the lake continues
        // from the stored volume.
        if (reservoir.IsLake()) reservoir.LevelToGrid(reservoir.Volume());
    }
}

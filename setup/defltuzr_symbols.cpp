// Preprocessing of the control file into the copy that the run reads.
#include <fstream>

#include "defltuzr.h"
#include "diaglog.h"

void defaultini::CompileSymbols(const std::string& controlFile, std::string& copyName) {
    copyName = controlFile + "_" + std::to_string(processNumber) + ".$$$";
    std::ifstream in(controlFile, std::ios::binary);
    if (!in) {
        *log << "FATAL: error opening " << controlFile << "[end-entry]";
        throw 28;
    }
    std::ofstream out(copyName, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
}

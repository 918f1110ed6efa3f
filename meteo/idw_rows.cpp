// The IDW values of a row of cells. The loop is built for AVX2 and for the
// plain instruction set and the better one is chosen when the program
// starts; both compute every lane alike and without fused multiply-adds, so
// they give the same values.
#include "idw_kernel.h"

namespace idw {

namespace {

template <Mode M>
KORVA_IDW_INLINE void RowOf(const Stations& s, const Settings& set, const double* x, const double* y, int first, int last,
           double* out) {
    for (int c = first; c <= last; ++c) out[c] = Value<M, false>(s, set, x[c], y[c], nullptr);
}

}  // namespace

__attribute__((target_clones("avx2", "default"))) void Row(const Stations& s, const Settings& set, const double* x,
                                                            const double* y, int first, int last, double* out) {
    switch (set.mode) {
    case Mode::InverseSquare:
        RowOf<Mode::InverseSquare>(s, set, x, y, first, last, out);
        break;
    case Mode::Inverse:
        RowOf<Mode::Inverse>(s, set, x, y, first, last, out);
        break;
    default:
        RowOf<Mode::Power>(s, set, x, y, first, last, out);
        break;
    }
}

}  // namespace idw

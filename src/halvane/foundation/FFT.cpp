#include "halvane/foundation/FFT.h"

#include "netlib/api/OutsideError.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

// The results must not depend on the compiler fusing multiplications and additions.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace halvane {

namespace FFT {

namespace {

const QString Source = QStringLiteral("fftCalc");

// What a transform of 2^m points needs besides its data, computed once per size:
// - the element pairs the bit-reversal sort exchanges (disjoint pairs, so the
//   order of the exchanges does not matter);
// - the twiddle factors of every butterfly stage l = 1..m: the le2 = 2^(l-1)
//   values (ur, ui) of the recurrence ur + i*ui := (ur + i*ui) * (sr + i*si) from
//   1 + 0i, stored from index le2 - 1, with exactly the expressions the stage loop
//   has always used, so cached factors round like freshly computed ones.
struct Plan {
    std::vector<std::size_t> swapLow, swapHigh;
    std::vector<double> ur, ui;
};

Plan makePlan(std::size_t m) {
    const std::size_t n = std::size_t{1} << m;
    const std::size_t nd2 = n / 2;
    Plan plan;
    std::size_t j = nd2;
    for (std::size_t i = 1; i + 2 <= n; ++i) {
        if (i < j) {
            plan.swapLow.push_back(i);
            plan.swapHigh.push_back(j);
        }
        std::size_t k = nd2;
        while (k <= j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }
    plan.ur.resize(n - 1);
    plan.ui.resize(n - 1);
    for (std::size_t l = 1; l <= m; ++l) {
        const std::size_t le2 = std::size_t{1} << (l - 1);
        double ur = 1;
        double ui = 0;
        const double sr = std::cos(PI / static_cast<double>(le2));
        const double si = -std::sin(PI / static_cast<double>(le2));
        for (std::size_t jj = 0; jj < le2; ++jj) {
            plan.ur[le2 - 1 + jj] = ur;
            plan.ui[le2 - 1 + jj] = ui;
            const double t = ur;
            ur = t * sr - ui * si;
            ui = t * si + ui * sr;
        }
    }
    return plan;
}

// The plan for 2^m points. Plans are kept for the life of the program; readers take
// a published plan without the lock, the first caller of a size builds it under it.
const Plan& planFor(std::size_t m) {
    constexpr std::size_t Sizes = 64;
    static std::array<std::atomic<const Plan*>, Sizes> published{};
    static std::array<std::unique_ptr<const Plan>, Sizes> owned;
    static std::mutex mutex;
    if (const Plan* p = published[m].load(std::memory_order_acquire)) return *p;
    const std::lock_guard<std::mutex> lock(mutex);
    if (!owned[m]) {
        owned[m] = std::make_unique<const Plan>(makePlan(m));
        published[m].store(owned[m].get(), std::memory_order_release);
    }
    return *owned[m];
}

// Two doubles that one instruction handles at once; each lane rounds exactly like
// a plain double.
typedef double Lanes __attribute__((vector_size(2 * sizeof(double))));

template <class T> T load(const double* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T> void store(double* p, const T& v) {
    std::memcpy(p, &v, sizeof v);
}

// One butterfly on (r0, i0) and (r1, i1) with the factor (wr, wi): the operations,
// and their order, of the transform's definition.
template <class T> inline void butterfly(T& r0, T& i0, T& r1, T& i1, const T& wr, const T& wi) {
    const T tr = r1 * wr - i1 * wi;
    const T ti = r1 * wi + i1 * wr;
    r1 = r0 - tr;
    i1 = i0 - ti;
    r0 = r0 + tr;
    i0 = i0 + ti;
}

// The butterflies of one stage of half-width le2, T wide at a time.
template <class T>
void oneStage(double* re, double* im, std::size_t n, std::size_t le2, const double* wr, const double* wi) {
    constexpr std::size_t width = sizeof(T) / sizeof(double);
    for (std::size_t base = 0; base < n; base += 2 * le2)
        for (std::size_t jj = 0; jj < le2; jj += width) {
            const std::size_t a = base + jj, b = a + le2;
            T ar = load<T>(re + a), ai = load<T>(im + a), br = load<T>(re + b), bi = load<T>(im + b);
            butterfly(ar, ai, br, bi, load<T>(wr + jj), load<T>(wi + jj));
            store(re + a, ar);
            store(im + a, ai);
            store(re + b, br);
            store(im + b, bi);
        }
}

// The butterflies of two consecutive stages, half-widths le2 and 2*le2, in one pass:
// the four elements a, b = a + le2, c = a + 2*le2, d = c + le2 take part only in
// the butterflies (a, b) and (c, d) of the first stage and (a, c) and (b, d) of the
// second, so they are loaded once and each butterfly still sees exactly the values
// it would see stage by stage.
template <class T>
void twoStages(double* re, double* im, std::size_t n, std::size_t le2, const double* w1r, const double* w1i,
               const double* w2r, const double* w2i) {
    constexpr std::size_t width = sizeof(T) / sizeof(double);
    for (std::size_t base = 0; base < n; base += 4 * le2)
        for (std::size_t jj = 0; jj < le2; jj += width) {
            const std::size_t a = base + jj, b = a + le2, c = b + le2, d = c + le2;
            T ar = load<T>(re + a), ai = load<T>(im + a), br = load<T>(re + b), bi = load<T>(im + b);
            T cr = load<T>(re + c), ci = load<T>(im + c), dr = load<T>(re + d), di = load<T>(im + d);
            const T ur = load<T>(w1r + jj), ui = load<T>(w1i + jj);
            butterfly(ar, ai, br, bi, ur, ui);
            butterfly(cr, ci, dr, di, ur, ui);
            butterfly(ar, ai, cr, ci, load<T>(w2r + jj), load<T>(w2i + jj));
            butterfly(br, bi, dr, di, load<T>(w2r + jj + le2), load<T>(w2i + jj + le2));
            store(re + a, ar);
            store(im + a, ai);
            store(re + b, br);
            store(im + b, bi);
            store(re + c, cr);
            store(im + c, ci);
            store(re + d, dr);
            store(im + d, di);
        }
}

} // namespace

void fftInPlace(double* re, double* im, std::size_t n) {
    if (n < 2) return;
    std::size_t m = 0;
    while ((std::size_t{1} << m) < n)
        ++m;
    const Plan& plan = planFor(m);

    // Bit-reversal sorting.
    for (std::size_t s = 0; s < plan.swapLow.size(); ++s) {
        const std::size_t i = plan.swapLow[s], j = plan.swapHigh[s];
        std::swap(re[i], re[j]);
        std::swap(im[i], im[j]);
    }

    // Butterfly stages, two at a time while two remain. Within a stage every
    // butterfly has its own pair of elements, so the order in which a stage's
    // butterflies run does not change the results; two lanes at a time where the
    // half-width is even.
    const double* wr = plan.ur.data();
    const double* wi = plan.ui.data();
    std::size_t l = 1;
    for (; l + 1 <= m; l += 2) {
        const std::size_t le2 = std::size_t{1} << (l - 1);
        const double *w1r = wr + (le2 - 1), *w1i = wi + (le2 - 1);
        const double *w2r = wr + (2 * le2 - 1), *w2i = wi + (2 * le2 - 1);
        if (le2 % 2 == 0)
            twoStages<Lanes>(re, im, n, le2, w1r, w1i, w2r, w2i);
        else
            twoStages<double>(re, im, n, le2, w1r, w1i, w2r, w2i);
    }
    if (l == m) {
        const std::size_t le2 = std::size_t{1} << (l - 1);
        if (le2 % 2 == 0)
            oneStage<Lanes>(re, im, n, le2, wr + (le2 - 1), wi + (le2 - 1));
        else
            oneStage<double>(re, im, n, le2, wr + (le2 - 1), wi + (le2 - 1));
    }
}

void fftCalc(const std::vector<double>& realIn, const std::vector<double>& imagIn,
             std::vector<double>& realOut, std::vector<double>& imagOut) {
    const std::size_t count = realOut.size();
    if (realIn.size() < count || imagIn.size() < count || imagOut.size() < count)
        throw netlib::OutsideError(ErrSubscript, Source, QStringLiteral("Subscript out of range"));
    if (&realIn != &realOut)
        std::copy(realIn.begin(), realIn.begin() + static_cast<std::ptrdiff_t>(count), realOut.begin());
    if (&imagIn != &imagOut)
        std::copy(imagIn.begin(), imagIn.begin() + static_cast<std::ptrdiff_t>(count), imagOut.begin());
    if (count > 32767) throw netlib::OutsideError(ErrOverflow, Source, QStringLiteral("Overflow"));
    if (count == 0 || (count & (count - 1)) != 0)
        throw netlib::OutsideError(ErrNotPowerOfTwo, Source,
                                   QStringLiteral("Input Sample Count not a power of 2"));
    fftInPlace(realOut.data(), imagOut.data(), count);
}

int fftPoints(std::int64_t n) {
    int p = 0;
    while ((std::int64_t{1} << (p + 1)) <= n)
        ++p;
    const std::int64_t below = n - (std::int64_t{1} << p);
    const std::int64_t above = (std::int64_t{1} << (p + 1)) - n;
    const std::int64_t npow = above <= below ? (std::int64_t{1} << (p + 1)) : (std::int64_t{1} << p);
    return npow > 32767 ? MaxPoints : static_cast<int>(npow);
}

void fftMagnitude(std::span<const netlib::AcqSampleRec> samples, std::int32_t startIdx, std::int32_t endIdx,
                  std::vector<double>& result) {
    if (static_cast<std::int64_t>(endIdx) - startIdx < 1) return;
    const int npow = fftPoints(static_cast<std::int64_t>(endIdx) - startIdx + 1);
    std::vector<double> realIn(static_cast<std::size_t>(npow), 0.0);
    std::vector<double> imagIn(static_cast<std::size_t>(npow), 0.0);
    std::vector<double> realOut(static_cast<std::size_t>(npow), 0.0);
    std::vector<double> imagOut(static_cast<std::size_t>(npow), 0.0);
    for (int k = 0; k < npow; ++k) {
        const std::int64_t index = static_cast<std::int64_t>(startIdx) + k;
        if (index >= 0 && index < static_cast<std::int64_t>(samples.size()))
            realIn[static_cast<std::size_t>(k)] = samples[static_cast<std::size_t>(index)].channel0;
    }
    fftCalc(realIn, imagIn, realOut, imagOut);
    result.assign(static_cast<std::size_t>(npow), 0.0);
    for (std::size_t k = 0; k < result.size(); ++k) {
        const double power = realOut[k] * realOut[k] + imagOut[k] * imagOut[k];
        result[k] = 2 * std::sqrt(power) / npow;
    }
}

} // namespace FFT

} // namespace halvane

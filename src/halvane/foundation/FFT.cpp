#include "halvane/foundation/FFT.h"

#include "netlib/api/OutsideError.h"

#include <cmath>

// The results must not depend on the compiler fusing multiplications and additions.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace FFT {

namespace {
const QString Source = QStringLiteral("fftCalc");
}

void fftInPlace(double* re, double* im, std::size_t n) {
    if (n < 2) return;
    const std::size_t nm1 = n - 1;
    const std::size_t nd2 = n / 2;
    std::size_t m = 0;
    while ((std::size_t{1} << m) < n)
        ++m;

    // Bit-reversal sorting.
    std::size_t j = nd2;
    for (std::size_t i = 1; i + 2 <= n; ++i) {
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
        std::size_t k = nd2;
        while (k <= j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }

    // Butterfly stages.
    for (std::size_t l = 1; l <= m; ++l) {
        const std::size_t le = std::size_t{1} << l;
        const std::size_t le2 = le / 2;
        double ur = 1;
        double ui = 0;
        const double sr = std::cos(PI / static_cast<double>(le2));
        const double si = -std::sin(PI / static_cast<double>(le2));
        for (std::size_t jj = 1; jj <= le2; ++jj) {
            for (std::size_t i = jj - 1; i <= nm1; i += le) {
                const std::size_t ip = i + le2;
                const double tr = re[ip] * ur - im[ip] * ui;
                const double ti = re[ip] * ui + im[ip] * ur;
                re[ip] = re[i] - tr;
                im[ip] = im[i] - ti;
                re[i] = re[i] + tr;
                im[i] = im[i] + ti;
            }
            const double t = ur;
            ur = t * sr - ui * si;
            ui = t * si + ui * sr;
        }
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

void fftMagnitude(const std::vector<netlib::AcqSampleRec>& samples, std::int32_t startIdx,
                  std::int32_t endIdx, std::vector<double>& result) {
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
        result[k] = 2 * std::pow(power, 0.5) / npow;
    }
}

} // namespace FFT

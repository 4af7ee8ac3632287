/*
 * Holds a real and an imaginary part, both 0 by default, with the few operations a spectrum sum
 * needs.
 */
#pragma once
// The small complex number of the projection-spectrum feature ("HVH").
#include <cmath>

template <class T>
class CComplex {
public:
    CComplex() = default;
    CComplex(T re, T im) : m_re(re), m_im(im) {}
    CComplex(const CComplex&) = default;
    CComplex& operator=(const CComplex&) = default;
    virtual ~CComplex() = default;

    CComplex& operator+=(const CComplex& o)
    {
        m_re += o.m_re;
        m_im += o.m_im;
        return *this;
    }
    // The product is complete before it is assigned, so neither part is overwritten while still
    // needed, even in a *= a.
    CComplex& operator*=(const CComplex& o)
    {
        *this = *this * o;
        return *this;
    }
    CComplex operator-(const CComplex& o) const { return CComplex(m_re - o.m_re, m_im - o.m_im); }
    CComplex operator*(const CComplex& o) const
    {
        // (1 + 2i)(3 + 4i) gives 3 - 8 = -5 and 4 + 6 = 10.
        return CComplex(m_re * o.m_re - m_im * o.m_im, m_re * o.m_im + m_im * o.m_re);
    }
    T Magnitude() const { return std::sqrt(m_re * m_re + m_im * m_im); }

    T Re() const { return m_re; }
    T Im() const { return m_im; }

private:
    T m_re = 0;
    T m_im = 0;
};

// The vector versions' thousandths and digits of the usual line's fields, a
// field to a 64-bit lane, written once for every instruction set: each lane
// is rounded as Thousandths rounds one double (field_digits.h) and turned
// into digits as Eight_digits turns one number.
// Contract with the includer: it defines DENDSUM_LINE_TARGET (see
// usual_lines.h) before the inclusion and passes Ops, a struct of static
// functions on its vector of lanes (Lanes) and on a set of its lanes (Mask):
//   Lanes Set64(std::int64_t), Set32(std::int32_t), Set16(std::int16_t), Set8(char)
//   Lanes And(Lanes, Lanes), Or(Lanes, Lanes)
//   Lanes Add64, Sub64, Sub32, Sub16 (Lanes, Lanes)   // lane by lane, wrapping
//   Lanes Shift_left64<n>, Shift_right64<n>, ...32<n>, ...16<n> (Lanes)
//   Lanes Shift_left_by64, Shift_right_by64 (Lanes, Lanes counts)  // a count past 63 gives 0
//   Lanes Multiply_low32 (Lanes, Lanes)   // the low 32 bits of each 64-bit lane, to 64 bits
//   Lanes Multiply32, Multiply16 (Lanes, Lanes)   // the low half of each product
//   Mask Greater64, Equal64 (Lanes, Lanes)   // signed
//   Mask Odd64(Lanes)   // the lanes whose lowest bit is set
//   Mask Both(Mask, Mask), Either(Mask, Mask)
//   Lanes Add_one_where(Lanes, Mask), Zero_but(Lanes, Mask)
// No instruction set's own code.
#ifndef DENDSUM_RUN_OUTPUT_GENERIC_LANE_DIGITS_H
#define DENDSUM_RUN_OUTPUT_GENERIC_LANE_DIGITS_H

#ifndef DENDSUM_LINE_TARGET
#error "the includer defines DENDSUM_LINE_TARGET, the attribute of its instruction set"
#endif

#include <cstdint>

#include "run/output/generic/field_digits.h"

// The magnitude of each lane, the bits of a double, in thousandths: the
// mantissa times 1000, shifted right by the exponent, rounded to the nearest
// with a tie to even. usual has the lanes below 10^8 thousandths, which
// leaves out NaNs and infinities.
template <class Ops, class Lanes, class Mask>
DENDSUM_LINE_TARGET inline Lanes Thousandths_of_lanes(Lanes bits, Mask& usual)
{
    const Lanes exponent = Ops::And(Ops::template Shift_right64<52>(bits), Ops::Set64(0x7FF));
    // The value is mantissa / 2^shift.
    const Lanes shift = Ops::Sub64(Ops::Set64(1075), exponent);
    const Lanes mantissa =
        Ops::Or(Ops::And(bits, Ops::Set64((std::int64_t{1} << 52) - 1)), Ops::Set64(std::int64_t{1} << 52));
    // Times 1024 - 16 - 8: not every set multiplies 64-bit lanes.
    const Lanes scaled =
        Ops::Sub64(Ops::template Shift_left64<10>(mantissa),
                   Ops::Add64(Ops::template Shift_left64<4>(mantissa), Ops::template Shift_left64<3>(mantissa)));
    const Lanes truncated = Ops::Shift_right_by64(scaled, shift);
    const Lanes rest = Ops::Sub64(scaled, Ops::Shift_left_by64(truncated, shift));
    const Lanes half = Ops::Shift_left_by64(Ops::Set64(1), Ops::Sub64(shift, Ops::Set64(1)));
    // rest is below 2^63, and so is half wherever the lane is rounded: the
    // signed comparisons hold.
    const Mask up = Ops::Either(Ops::Greater64(rest, half), Ops::Both(Ops::Equal64(rest, half), Ops::Odd64(truncated)));
    // Below 2^-11 (a shift of 64 or more, zero and subnormals among them) a
    // value is less than half a thousandth.
    const Mask rounded = Ops::Greater64(exponent, Ops::Set64(1075 - 64));
    const Lanes thousandths = Ops::Zero_but(Ops::Add_one_where(truncated, up), rounded);
    // At 2^17 or more the shift could be too small for the product; such a
    // value has more than eight digits of thousandths anyway.
    usual = Ops::Both(Ops::Greater64(Ops::Set64(1023 + 17), exponent),
                      Ops::Greater64(Ops::Set64(static_cast<std::int64_t>(below_eight_digits)), thousandths));
    return thousandths;
}

// The eight decimal digits of each lane (below 10^8), zeros in front, as its
// eight bytes in memory order, as Eight_digits makes them: the halves of
// four digits, then two, then one.
template <class Ops, class Lanes>
DENDSUM_LINE_TARGET inline Lanes Eight_digits_of_lanes(Lanes n)
{
    // n / 10000 as (n * ceil(2^45 / 10000)) >> 45, exact below 2^32.
    const Lanes high = Ops::template Shift_right64<45>(Ops::Multiply_low32(n, Ops::Set64(3518437209)));
    const Lanes low = Ops::Sub64(n, Ops::Multiply_low32(high, Ops::Set64(10000)));
    Lanes digits = Ops::Or(high, Ops::template Shift_left64<32>(low));
    const Lanes hundreds = Ops::template Shift_right32<20>(Ops::Multiply32(digits, Ops::Set32(10486)));
    digits = Ops::Or(hundreds,
                     Ops::template Shift_left32<16>(Ops::Sub32(digits, Ops::Multiply32(hundreds, Ops::Set32(100)))));
    const Lanes tens = Ops::template Shift_right16<10>(Ops::Multiply16(digits, Ops::Set16(103)));
    digits = Ops::Or(tens, Ops::template Shift_left16<8>(Ops::Sub16(digits, Ops::Multiply16(tens, Ops::Set16(10)))));
    return Ops::Or(digits, Ops::Set8('0'));
}

#endif

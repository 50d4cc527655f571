// The word forms of the quad readers: for each length of a short plain
// decimal (one to eight characters, no sign) and each place of its point,
// which byte of the word holds what and where its digits go; and for four
// such words one space apart, the pattern of the bytes they span.
#ifndef DENDSUM_NUMBERS_WORD_FORMS_H
#define DENDSUM_NUMBERS_WORD_FORMS_H

// How to read a word of length characters with its point at the given
// place (length for none) from the eight bytes that start at it: which byte
// holds what, and where each digit goes so that the digits, right-aligned
// and zero-filled, read from the lowest byte as the most significant one.
struct Word_form {
    alignas(16) unsigned char expected[16];    // '0' where a digit is, '.' at the point, 0 past the word
    alignas(16) unsigned char largest[16];     // the largest each byte may differ from expected by
    alignas(16) unsigned char digit_from[16];  // source byte of each digit, 0x80 for a leading zero
    int length;
    int decimals;
    bool usable;  // at least one digit
};

inline constexpr int longest_short_word = 8;
inline constexpr int point_places = longest_short_word + 1;  // 0 to 7, or no point

constexpr Word_form Make_word_form(int length, int point)
{
    Word_form form{};
    int digits = 0;
    for (int c = 0; c < length; ++c) {
        digits += c == point ? 0 : 1;
    }
    form.length = length;
    form.decimals = point < length ? length - 1 - point : 0;
    form.usable = digits > 0;
    for (int half = 0; half < 2; ++half) {
        const int base = 8 * half;
        int digit = 0;
        for (int c = 0; c < 8; ++c) {
            form.expected[base + c] = c >= length ? 0 : c == point ? '.' : '0';
            form.largest[base + c] = c >= length ? 0xFF : c == point ? 0 : 9;
            form.digit_from[base + c] = 0x80;
        }
        for (int c = 0; c < length; ++c) {
            if (c != point) {
                form.digit_from[base + 8 - digits + digit] = static_cast<unsigned char>(base + c);
                ++digit;
            }
        }
    }
    return form;
}

struct Word_forms {
    Word_form forms[longest_short_word * point_places];
};

constexpr Word_forms Make_word_forms()
{
    Word_forms table{};
    for (int length = 1; length <= longest_short_word; ++length) {
        for (int point = 0; point < point_places; ++point) {
            table.forms[(length - 1) * point_places + point] = Make_word_form(length, point < length ? point : 8);
        }
    }
    return table;
}

inline constexpr Word_forms word_forms = Make_word_forms();

// Four words of one form written one space apart, as fixed-format tables
// write them, span at most 36 bytes: the bytes from the first word on are
// checked against this pattern, 32 at a time, by the same rule as a word
// form's. The second 32 start four bytes in and are needed only when the
// words are eight characters long.
struct Quad_layout {
    alignas(32) unsigned char expected[2][32];
    alignas(32) unsigned char largest[2][32];
};

inline constexpr int quad_words = 4;

struct Quad_layouts {
    Quad_layout layouts[longest_short_word * point_places];
};

// The pattern's byte at position from the first of words words of the form
// written one space apart.
constexpr void Set_layout_byte(const Word_form& form, int words, int position, unsigned char& expected,
                               unsigned char& largest)
{
    const int stride = form.length + 1;
    const int c = position % stride;
    if (position >= words * stride) {
        expected = 0;
        largest = 0xFF;
    } else if (c == form.length) {
        expected = ' ';
        largest = 0;
    } else {
        expected = form.expected[c];
        largest = form.largest[c];
    }
}

constexpr Quad_layouts Make_quad_layouts()
{
    Quad_layouts table{};
    for (int f = 0; f < longest_short_word * point_places; ++f) {
        const Word_form& form = word_forms.forms[f];
        for (int half = 0; half < 2; ++half) {
            for (int b = 0; b < 32; ++b) {
                Set_layout_byte(form, quad_words, 4 * half + b, table.layouts[f].expected[half][b],
                                table.layouts[f].largest[half][b]);
            }
        }
    }
    return table;
}

inline constexpr Quad_layouts quad_layouts = Make_quad_layouts();

#endif

// The cache of the shapes of words of up to 16 characters: learning how to
// read a shape, and finding a word's shape, learnt first when it is new.
// Included once for each instruction set of the shaped readers, inside a
// namespace of its own, after numbers/generic/word_readers.h. The includer
// includes <cstring>, <memory> and numbers/word_shape.h, defines WORD_TARGET
// and, before the inclusion, these primitives:
//   Word_bytes                                    16 bytes of a line in a register
//   Word_bytes Byte_classes(Word_bytes bytes, int length);
//     the class of numbers/word_shape.h of each byte of a word of length
//     bytes, past_word_class from length on;
//   std::uint64_t Low_eight(Word_bytes bytes), High_eight(Word_bytes bytes);
//     bytes 0 to 7 and 8 to 15 as integers;
//   bool Same_bytes(Word_bytes bytes, const unsigned char* other);
//     whether the 16 bytes at other (aligned to 16) are bytes;
//   void Store_bytes(unsigned char* to, Word_bytes bytes);  // to aligned to 16
// It gives Shapes(scratch), Learn_shape and Shape_of.

// A shape's reading depends on nothing but its classes, so what one call
// learnt serves every later one with the same scratch, which keeps the
// cache; it is made here on the first call, and again when a reader of
// another instruction set made the one the scratch holds.
[[gnu::always_inline]] inline Shape_cache& Shapes(Word_scratch& scratch)
{
    static const char reader = 0;
    if (scratch.shapes == nullptr || scratch.shapes_of != &reader) {
        const std::shared_ptr<Shape_cache> cache = std::make_shared<Shape_cache>();
        for (Word_shape& shape : cache->shapes) {
            std::memset(shape.classes, 0xFF, sizeof shape.classes);
        }
        scratch.shapes = cache;
        scratch.shapes_of = &reader;
    }
    return *static_cast<Shape_cache*>(scratch.shapes.get());
}

// Works out how to read words of the shape: an optional sign, digits with
// at most one point (at least one digit), and an optional exponent of "e" or
// "E", an optional sign and one to four digits, and nothing else.
WORD_TARGET void Learn_shape(const unsigned char* classes, Word_shape& shape)
{
    std::memcpy(shape.classes, classes, sizeof shape.classes);
    std::memset(shape.gather, 0x80, sizeof shape.gather);
    shape.usable = false;
    shape.terms[0] = 0;
    shape.terms[1] = unusable_term;
    int at = 0;
    shape.negative = classes[0] == minus_class;
    at += classes[0] == minus_class || classes[0] == plus_class ? 1 : 0;
    unsigned char mantissa[16];
    int digits = 0;
    int point = -1;
    for (; at < 16 && (classes[at] == digit_class || (classes[at] == point_class && point < 0)); ++at) {
        if (classes[at] == point_class) {
            point = digits;
        } else {
            mantissa[digits++] = static_cast<unsigned char>(at);
        }
    }
    if (digits == 0) {
        return;
    }
    unsigned char exponent[16];
    int exponent_digits = 0;
    shape.negative_exponent = false;
    if (at < 16 && classes[at] == exponent_class) {
        ++at;
        shape.negative_exponent = at < 16 && classes[at] == minus_class;
        at += at < 16 && (classes[at] == minus_class || classes[at] == plus_class) ? 1 : 0;
        for (; at < 16 && classes[at] == digit_class; ++at) {
            exponent[exponent_digits++] = static_cast<unsigned char>(at);
        }
        if (exponent_digits == 0 || exponent_digits > 4) {
            return;
        }
    }
    if (at < 16 && classes[at] != past_word_class) {
        return;
    }
    for (int d = 0; d < digits; ++d) {
        shape.gather[16 - digits + d] = mantissa[d];
    }
    for (int d = 0; d < exponent_digits; ++d) {
        shape.gather[32 - exponent_digits + d] = exponent[d];
    }
    shape.power = point < 0 ? 0 : point - digits;
    shape.quad_power = shape.power;
    shape.exponent_sign = shape.negative_exponent ? -1 : 0;
    shape.sign_bit = shape.negative ? std::numeric_limits<std::int64_t>::min() : 0;
    shape.terms[0] = shape.power;
    shape.terms[1] = shape.sign_bit | (shape.negative_exponent ? negative_exponent_term : 0);
    shape.usable = true;
}

// The shape of the word whose 16 bytes from its start are bytes, of length
// bytes, from the cache, learnt there first when it is new.
[[gnu::always_inline]] inline WORD_TARGET const Word_shape& Shape_of(Word_bytes bytes, int length, Shape_cache& cache)
{
    const Word_bytes classes = Byte_classes(bytes, length);
    Word_shape& shape = cache.shapes[Shape_slot(Low_eight(classes), High_eight(classes))];
    if (!Same_bytes(classes, shape.classes)) {
        alignas(16) unsigned char class_bytes[16];
        Store_bytes(class_bytes, classes);
        Learn_shape(class_bytes, shape);
        ++cache.learnt;
    }
    return shape;
}

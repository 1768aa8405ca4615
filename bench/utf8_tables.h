#ifndef KEZ_BENCH_UTF8_TABLES_H_
#define KEZ_BENCH_UTF8_TABLES_H_

// The known way to check UTF-8 with byte shuffles: the errors a pair of
// bytes may be, the byte before and this one, by three tables of 16, of the
// first byte's high nibble, its low nibble and the second byte's high
// nibble; the pair is wrong where all three agree. A three- or four-byte
// lead's third and fourth bytes are checked apart (kMustContinue). For the
// bounds of bench/, which do less than kez's job.

namespace bench {

constexpr char kTooShort = 1, kTooLong = 2, kOverlong3 = 4, kTooLarge = 8, kSurrogate = 16,
               kOverlong2 = 32, kTooLarge1000 = 64, kOverlong4 = 64, kTwoConts = -128,
               kCarry = kTooShort | kTooLong | kTwoConts;
constexpr char kLarge = kCarry | kTooLarge | kTooLarge1000;
constexpr char k80 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4;
constexpr char k90 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge;
constexpr char kA0 = kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge;

alignas(16) inline constexpr char kFirstHigh[16] = {
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTwoConts,
    kTwoConts,
    kTwoConts,
    kTwoConts,
    kTooShort | kOverlong2,
    kTooShort,
    kTooShort | kOverlong3 | kSurrogate,
    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
alignas(16) inline constexpr char kFirstLow[16] = {kCarry | kOverlong3 | kOverlong2 | kOverlong4,
                                                   kCarry | kOverlong2,
                                                   kCarry,
                                                   kCarry,
                                                   kCarry | kTooLarge,
                                                   kLarge,
                                                   kLarge,
                                                   kLarge,
                                                   kLarge,
                                                   kLarge,
                                                   kLarge,
                                                   kLarge,
                                                   kLarge,
                                                   kLarge | kSurrogate,
                                                   kLarge,
                                                   kLarge};
alignas(16) inline constexpr char kSecondHigh[16] = {
    kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
    k80,       k90,       kA0,       kA0,       kTooShort, kTooShort, kTooShort, kTooShort};

// A byte two back at E0 or more, or three back at F0 or more, leaves bit 7
// set when this is subtracted from it, saturated: this byte must continue.
constexpr unsigned char kThirdFrom = 0xe0 - 0x80, kFourthFrom = 0xf0 - 0x80;

}  // namespace bench

#endif  // KEZ_BENCH_UTF8_TABLES_H_

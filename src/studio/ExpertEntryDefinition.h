#pragma once

// The expert-entry shorthand ("205:1C2; B:Welcome; 004:12; W;") as a PEGTL grammar. The rules work
// on the UTF-8 bytes of the line; ExpertEntryParser maps what they match back to UTF-16 positions.
//
// PEGTL rules behave as the shorthand needs without further care: a choice takes the first
// alternative that matches and never comes back to it when a later part of the enclosing sequence
// fails, and a repetition never gives back what it took. So "205C" is always the hymn number 205C
// and "Bob" is rejected after its "B".

#include <tao/pegtl.hpp>

namespace vsp {

/// Matches exactly the characters of the literal, ignoring ASCII letter case; what it matched is
/// the text as typed.
template<char... Cs> struct stringIgnoreCase : tao::pegtl::istring<Cs...> {
};

struct ExpertEntryDefinition {
    // Only "0" to "9" and "A" to "Z" / "a" to "z": accented letters are not part of a hymn number.
    struct digit : tao::pegtl::ascii::digit {};
    struct letter : tao::pegtl::ascii::alpha {};

    // The Unicode White_Space set: the same characters QChar::isSpace and QString::trimmed know.
    struct whiteSpace
        : tao::pegtl::sor<tao::pegtl::ascii::ranges<'\t', '\r', ' '>,
                          tao::pegtl::utf8::one<0x85, 0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000>,
                          tao::pegtl::utf8::range<0x2000, 0x200A>> {};

    struct colon : tao::pegtl::pad<tao::pegtl::one<':'>, whiteSpace> {};

    struct blank : tao::pegtl::sor<stringIgnoreCase<'B'>, stringIgnoreCase<'W'>> {};
    // Everything up to the next ";"; the value is trimmed by the parser, not here.
    struct slideText : tao::pegtl::star<tao::pegtl::not_one<';'>> {};
    struct blankBranch : tao::pegtl::seq<blank, tao::pegtl::opt<colon, slideText>> {};

    struct hymnNumberWithDot : tao::pegtl::seq<tao::pegtl::plus<digit>, tao::pegtl::one<'.'>,
                                               tao::pegtl::plus<digit>, tao::pegtl::star<letter>> {};
    struct hymnNumberWithoutDot : tao::pegtl::seq<digit, tao::pegtl::star<tao::pegtl::sor<digit, letter>>> {};
    struct hymnNumber : tao::pegtl::sor<hymnNumberWithDot, hymnNumberWithoutDot> {};

    struct portion : tao::pegtl::sor<stringIgnoreCase<'C'>, stringIgnoreCase<'D'>, stringIgnoreCase<'R'>,
                                     stringIgnoreCase<'S'>, stringIgnoreCase<'A'>> {};
    struct verses : tao::pegtl::star<tao::pegtl::sor<digit, portion>> {};
    struct hymnBranch : tao::pegtl::seq<hymnNumber, tao::pegtl::opt<colon, verses>> {};

    struct divider : tao::pegtl::pad<tao::pegtl::sor<tao::pegtl::one<';'>, tao::pegtl::eof>, whiteSpace> {};
    struct section : tao::pegtl::seq<tao::pegtl::sor<blankBranch, hymnBranch>, divider> {};

    // One repeat of start's repetition. A good section also takes the white space after its
    // divider, so where the repetition stops is the first character of the first bad section.
    struct paddedSection : tao::pegtl::pad<section, whiteSpace> {};
    struct start : tao::pegtl::seq<tao::pegtl::star<paddedSection>, tao::pegtl::eof> {};
};

} // namespace vsp

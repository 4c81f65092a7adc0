#pragma once

namespace vsp {

/// A visitor made of lambdas: `std::visit(overloaded{[](const A&) {...}, [](const auto&) {}}, v)`.
template <class... Fs> struct overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs> overloaded(Fs...) -> overloaded<Fs...>;

} // namespace vsp

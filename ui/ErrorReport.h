#pragma once
// The application's default error report and the guard every event handler runs under.
// An error that no code catches ends its handler; its message is shown in a message box
// captioned with the application's title, and the program goes on.
#include <QString>
#include <exception>
#include <type_traits>
#include <utility>

namespace ui {

// The application's title, the caption of the error report.
QString applicationTitle();

// Shows `message` in a message box captioned with the application's title.
void showErrorReport(const QString &message);

// Shows the report for the exception being handled (call from a catch block).
void reportCurrentException();

// Runs `handler`; an error it raises is reported and does not travel further.
template <typename F>
void runGuarded(F &&handler) noexcept
{
    try {
        std::forward<F>(handler)();
    } catch (...) {
        reportCurrentException();
    }
}

namespace detail {
// Calls `handler` with the signal's arguments, or with none when it takes none. A function
// of its own rather than an `if constexpr` inside guarded's nested lambdas, which clang 14
// instantiates both ways.
template <typename F, typename... Args> void callHandler(F &handler, Args &&...args)
{
    if constexpr (std::is_invocable_v<F &, Args...>)
        handler(std::forward<Args>(args)...);
    else
        handler();
}
} // namespace detail

// Wraps a handler for connect(): the slot runs under runGuarded. A handler that takes no
// arguments ignores what the signal carries.
template <typename F>
auto guarded(F handler)
{
    return [handler = std::move(handler)](auto &&...args) mutable {
        runGuarded([&] { detail::callHandler(handler, std::forward<decltype(args)>(args)...); });
    };
}

} // namespace ui

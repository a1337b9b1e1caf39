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

// Wraps a handler for connect(): the slot runs under runGuarded. A handler that takes no
// arguments ignores what the signal carries.
template <typename F>
auto guarded(F handler)
{
    return [handler = std::move(handler)](auto &&...args) mutable {
        runGuarded([&] {
            if constexpr (std::is_invocable_v<F &, decltype(args)...>)
                handler(std::forward<decltype(args)>(args)...);
            else
                handler();
        });
    };
}

} // namespace ui

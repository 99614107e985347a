#pragma once
// Runs the program's event handlers. An exception that leaves a handler is
// shown by the standard error display right there, so it never unwinds
// through the toolkit's own frames (which are built without exception
// support); the application's notify() stays as the last resort.
#include <exception>
#include <utility>

#include "app/TPavokeApplication.h"

template <typename Handler>
void RunHandler(Handler&& handler) noexcept {
  try {
    std::forward<Handler>(handler)();
  } catch (...) {
    TPavokeApplication::ShowException(TPavokeApplication::ExceptionMessage(std::current_exception()));
  }
}

// A slot that runs `object`'s member `handler` under RunHandler.
template <typename Object>
auto Guarded(Object* object, void (Object::*handler)()) {
  return [object, handler] { RunHandler([&] { (object->*handler)(); }); };
}

#pragma once
// Output for developers: a program started from a console writes to that console; otherwise a
// console is made only when a debugger is attached.

namespace quelmor::host {

// Attaches to the parent's console, or, under a debugger without one, creates a console.
void attachOrCreateConsole();

// Allocates a console and points the standard output and error streams at it.
void createAndAttachConsole();

}  // namespace quelmor::host

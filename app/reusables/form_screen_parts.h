#pragma once
// The parts the form screens (activation, PIN setup, sign-in) are built of and hand out to their
// tests, declared once so that a screen's header needs none of their headers.

class QLabel;

namespace quelmor {

class ReusableButton;
class ReusableTextFormField;
class TitleBar;

}  // namespace quelmor

#pragma once
// The clock of the looping pictures (signs, spinners): a phase that runs from 0 to 1 over one
// cycle, again and again, and repaints the widget at every step.

class QVariantAnimation;
class QWidget;

namespace quelmor {

// Starts the loop: `phase` (a member of `widget`) follows it and `widget` is repainted. The
// animation belongs to the widget; stopping it freezes the phase.
QVariantAnimation* startPhaseLoop(QWidget* widget, int cycleMs, double& phase);

}  // namespace quelmor

#pragma once
// The windows' panels: a frame named like the control it stands for, filled
// by one layout without spacing.
#include <QFrame>

class QVBoxLayout;

// A panel named `name`: flat (the main window) or with a raised bevel (the
// footprint window).
QFrame* Panel(const char* name, QWidget* parent, QFrame::Shape shape = QFrame::NoFrame,
              QFrame::Shadow shadow = QFrame::Plain);

// A vertical layout that fills `panel`, `margin` pixels inside its edge.
QVBoxLayout* FillLayout(QWidget* panel, int margin = 0);

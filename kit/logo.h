#pragma once

#include <QPixmap>

// The program's emblem: an open book with a tick on a blue disc, transparent around it.
QPixmap makeLogo(int size);

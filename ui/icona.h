#pragma once
// The program's icon, drawn here so that it is ours at every size: a blue
// tile with a white beamed pair of notes and a speaker's sound wave.
#include <QIcon>
#include <QPixmap>

QPixmap disegnaIcona(int lato);
QIcon iconaFonivar();

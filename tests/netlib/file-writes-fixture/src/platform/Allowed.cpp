// The file layer itself may use QSaveFile.
#include <QtCore/QSaveFile>

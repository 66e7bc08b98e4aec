// A writer outside the file layer that saves through a standard stream.
#include <fstream>

void save() {
    std::ofstream out("report.txt");
    out << "text";
}

// The application table (see app_table.h).
#include "installer/engine/detection/app_table.h"

#include <array>

namespace orv::installer {

namespace {

using enum InstallSource;
using enum InUseTest;

// Rows are in detection order. XDC shares ADRW's main file and key but has no exclusion code, so
// it is detected yet never reported. Only LD and LS name a second main file.
constexpr std::array<ApplicationRow, 13> kApplications{{
    {"LD", "Lumo.tablo", "bin/OFML-Tablo.exe", "bin/tablo.exe", MakerKey, "Lumo.tablo", "L-DK", Process},
    {"LDK6SE", "Lumo.tablo 6 Showroom Edition", "bin/tablo.exe", "", MakerKey, "L-DK-X_SE", "L-DK-X_SE", Process},
    {"LDK6EXP", "Lumo.tablo 6 Expert Edition", "bin/tablo.exe", "", MakerKey, "L-DK-X_EXP", "L-DK-X_EXP", Process},
    {"LS", "Lumo.shape", "bin/OFML-Shaper.exe", "bin/shaper.exe", MakerKey, "Lumo.shape", "L-SH", ShaperFile},
    {"LC", "Lumo.cart", "bin/cart.exe", "", InstallKeyCom, "Lumo.cart", "L-CT", Process},
    {"ADRW", "Lumo.adraw", "bin/adrw.arx", "", MakerKey, "Lumo.adraw", "L-ADRW", AdrwFile},
    {"XDC", "XDrawCart", "bin/adrw.arx", "", MakerKey, "Lumo.adraw", "", Process},
    {"XDRW", "Lumo.xdraw", "lib/xcart.dll", "", MakerKey, "Lumo.xdraw", "L-XDRW", AdrwFile},
    {"OSS", "Order Shaper Suite", "bin/oss.exe", "", InstallKeyHaldenCom, "OSS", "OSS", Process},
    {"SHS", "Shaper Suite", "bin/shaper.exe", "", MakerKey, "SHS", "SHS", ShaperFile},
    {"IDK", "Item Tablo", "bin/shaper.exe", "", InstallKeyHalden, "IDK", "IDK", ShaperFile},
    {"INTERIO", "Norvik Interio", "bin/interio.exe", "", MakerKey, "Norvik Interio", "NVKI", Process},
    {"MIG", "Lumo.refresh Module Migration", "bin/mig.exe", "", MakerKey, "Q-RMIG", "L-RF MIG", Process},
}};

// The twelve codes with an exclusion code, in table order; XDC is the one row left out.
constexpr std::array<std::string_view, 12> kReportOrder{
    "LD", "LDK6SE", "LDK6EXP", "LS", "LC", "ADRW", "XDRW", "OSS", "SHS", "IDK", "INTERIO", "MIG"};

} // namespace

// The span refers to the static array, so it stays valid for the whole run of the program.
std::span<const ApplicationRow> applicationTable() { return kApplications; }

// Exact, case-sensitive comparison in table order; the first matching row is returned.
const ApplicationRow* findApplication(std::string_view code) {
    for (const ApplicationRow& row : kApplications)
        if (row.code == code) return &row;
    return nullptr;
}

std::span<const std::string_view> reportOrder() { return kReportOrder; }

} // namespace orv::installer

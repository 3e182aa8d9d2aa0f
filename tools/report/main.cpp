// vurido-report: the sales daily report without a window, for scheduled reports and tests.
// It starts like the dialog (registration, signature lines, run settings, warehouse lists,
// journal upgrade), runs the chosen business line and, with --pdf/--xlsx/--csv, has the preview
// module write the files instead of opening its window.
#include <exception>
#include <iostream>

#include "BatchRun.h"
#include "Check.h"
#include "Options.h"

int main(int argc, char** argv) {
    batch::Options o;
    try {
        o = batch::parseOptions(argc, argv);
    } catch (const batch::UsageError& e) {
        std::cerr << "vurido-report: " << e.what() << "\nTry 'vurido-report --help'." << std::endl;
        return batch::kUsage;
    }
    if (o.help) {
        std::cout << batch::kHelp;
        return batch::kProduced;
    }
    try {
        if (o.check) return batch::runCheck(o);
        return batch::runBatch(o);
    } catch (const std::exception& e) {
        std::cerr << "vurido-report: " << e.what() << std::endl;
        return batch::kFailed;
    }
}

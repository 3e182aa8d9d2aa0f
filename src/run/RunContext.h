// The run interface: the only way the engine reaches the world. The dialog implements it
// with its widgets, the batch command with its flags and standard error, tests with fields.
//
// Options are read at the moment a run needs them, as the dialog's controls would be.
#pragma once

#include <stdexcept>
#include <string>

namespace run {

// A date text that is not a date (the dialog's invalid-date error).
class InvalidDate : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RunContext {
public:
    virtual ~RunContext() = default;

    // Options (ReportRequest). Dates come back as "yyyy/mm/dd" or throw InvalidDate.
    virtual std::string fromDate() = 0;
    virtual std::string toDate() = 0;
    // The full texts of the two warehouse lists as shown ("STOCK_ID,STOCK_NAME", or "").
    virtual std::string fromStockText() = 0;
    virtual std::string toStockText() = 0;
    virtual int categoryLevel() = 0;          // 0 top, 1 middle, 2 minor
    virtual int businessLine() = 0;           // 0 supermarket, 1 materials
    virtual std::string businessLineCaption() = 0;  // "超市" or "資材"
    virtual int sortOrder() = 0;              // 0 code, 1 quantity, 2 amount, 3 profit, 4 share
    virtual bool showZeroQty() = 0;
    virtual bool noCostReset() = 0;
    virtual void setNoCostReset(bool ticked) = 0;

    // Progress.
    virtual void clearMemo() = 0;
    virtual void appendMemo(const std::string& line) = 0;
    virtual void setGaugeMax(int max) = 0;
    virtual void setGauge(int value) = 0;

    // A modal message box with an OK button; returns when the user has closed it.
    virtual void showMessage(const std::string& text) = 0;

    // The host folder, with a trailing '/'.
    virtual std::string hostDir() = 0;
};

// The part of a warehouse list text before its first ","; "" when there is none.
std::string stockIdOf(const std::string& listText);

}  // namespace run

// The orders in which the report lists its rows, in one table: the dialog's sort group shows
// the captions in this order (its item index is the request's SortOrder), the batch command
// takes the names (--sort) and lists them in its help, and the report read orders by the
// clause. Adding an order is a row here, a case in the report data sets' test and a line of
// the user guide.
#pragma once

#include <iterator>
#include <string>

namespace run {

struct SortOrderDef {
    const char* name;     // the batch command's --sort value
    const char* caption;  // the dialog's radio button
    const char* orderBy;  // the report read's ORDER BY; nullptr: the level's code order
};

inline constexpr SortOrderDef kSortOrders[] = {
    {"code", "編號", nullptr},
    {"quantity", "數量", " ORDER BY SAL_QTY DESC"},
    {"amount", "金額", " ORDER BY SAL_AMT DESC"},
    {"profit", "毛利", " ORDER BY PROFIT_AMT DESC"},
    {"share", "構成比", " ORDER BY T_PERS DESC"},
};
inline constexpr int kSortOrderCount = static_cast<int>(std::size(kSortOrders));
// The order of a request that names none, and the materials line's only order.
inline constexpr int kCodeOrder = 0;

// The index of the order named `name`, -1 when none has that name.
inline int sortOrderNamed(const std::string& name) {
    for (int i = 0; i < kSortOrderCount; ++i)
        if (name == kSortOrders[i].name) return i;
    return -1;
}

}  // namespace run

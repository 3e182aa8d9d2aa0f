// The hand-off between a report run and the sibling preview module: the settings file in the
// host folder, its sections and keys, and the module's file and procedure. The plug-in writes
// section "rpttemp". The batch command's request (one key per export format, and mode) and the
// module's answer go in the module's own section of a request file that belongs to the batch
// command's process alone, named by the environment variable below; never in the host folder.
// The file, section, key and module names are kept as the host's templates and users know them.
#pragma once

namespace handoff {

inline constexpr const char* kFile = "rpttemp.ini";
// The two data-set files of a run: the report rows and the summary row.
inline constexpr const char* kDetailDataSet = "temp.cds";
inline constexpr const char* kSummaryDataSet = "temp2.cds";

inline constexpr const char* kRunSection = "rpttemp";
inline constexpr const char* kReportName = "rpt_name";
inline constexpr const char* kTemplatePath = "path";
inline constexpr const char* kDetailFile = "tempfile";
inline constexpr const char* kSummaryFile = "tempfile2";

inline constexpr const char* kRequestVariable = "VURIDO_PREVIEW_REQUEST";
inline constexpr const char* kModuleSection = "ZivAzazadu";
inline constexpr const char* kMode = "mode";        // "none": neither files nor a window
inline constexpr const char* kResult = "result";    // "ok" or "error: ..."
inline constexpr const char* kPages = "pages";      // the pages of the report, with the answer

inline constexpr const char* kModuleFile = "libZivAzazadu.so";
inline constexpr const char* kShowForm = "ShowForm";

}  // namespace handoff

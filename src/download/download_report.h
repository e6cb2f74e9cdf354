// A transfer and what is told of its end.
#pragma once

// download_file_named, then what is told of its end (from the transfer's
// download.transfer_result, a line in its run_report): a red line when the file did not reach its
// last ACK, and, when the output is not a terminal, one line for machines: "transfer NAME size N
// blocks M time S.mmm ok" (or "failed:" and the reason in place of "ok").
struct TransferRecords;
void download_and_report(TransferRecords& transfer, char* name);

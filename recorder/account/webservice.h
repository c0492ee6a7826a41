#pragma once

// Where the maker's web service lives. Nothing is built in: the addresses
// come from the deployment file "service.ini" in the program folder
//
//   [WebService]
//   HttpBase=https://...       base of every request but the configuration
//   HttpsBase=https://...      base of the configuration request
//   TransferTimeoutMs=15000    a request that makes no progress for this
//                              long fails (default 15000)
//   RequestDeadlineMs=15000    no request takes longer than this from its
//                              sending, whatever the service sends (default
//                              15000)
//   SamplePostUrl=, SamplePostToken=   target of the unused sample post
//   [Vantoril]
//   Config="{...}"             the partner library's configuration text,
//                              handed to it unread (a JSON object)
//
// and each can be overridden by an environment variable (tests point both
// bases at a local fake service): CORRABEC_HTTP_BASE, CORRABEC_HTTPS_BASE,
// CORRABEC_TRANSFER_TIMEOUT_MS, CORRABEC_REQUEST_DEADLINE_MS,
// CORRABEC_SAMPLE_POST_URL, CORRABEC_SAMPLE_POST_TOKEN,
// CORRABEC_VANTORIL_CONFIG. A missing base is the empty text, so every
// request to it fails.

#include <QString>

QString webServiceFilePath();
// Scheme and host, without a trailing "/".
QString webServiceHttpBase();
QString webServiceHttpsBase();
int webServiceTransferTimeoutMs();
int webServiceRequestDeadlineMs();
QString webServiceSamplePostUrl();
QString webServiceSamplePostToken();
QString vantorilConfigText();

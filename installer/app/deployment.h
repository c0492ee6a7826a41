// Where the setup program fetches the installation package and where its
// user agreement lives: deployment data in "installer.ini" beside the program
//
//   [Setup]
//   DownloadUrl=https://.../openapi/download?ch=10009&app=10002
//   AgreementUrl=https://.../agreement.html
//   PackageKey=<base64 of the raw 32-byte Ed25519 public key>
//
// The two addresses are each overridden by an environment variable (tests
// point the download at a local fake service): CORRABEC_SETUP_DOWNLOAD_URL,
// CORRABEC_SETUP_AGREEMENT_URL. A missing address is the empty text: the
// download then fails and the link opens nothing. The key that packages must
// be signed with has no such override; without PackageKey it is the key built
// into the program, and a PackageKey that is not a valid key accepts no
// package. Any thread.
#pragma once

#include <QByteArray>
#include <QString>

QString setupDeploymentFilePath();
QString setupDownloadUrl();
QString setupAgreementUrl();
QByteArray setupPackageKey();

// The packed form of a stored page: the metafile's header record as it stands, then its other
// records as items that say only what the previous ones did not.
//
//   item 0   end of the page
//   item 1   a record copied byte for byte (its own size word gives its length)
//   item 2   a text record (EMR_EXTTEXTOUTW in the recorder's layout): options, the reference
//            point as a step from the previous text's, the bounds around the reference, the
//            clip rectangle around the bounds, the characters, and the advances only where they
//            differ from the advance the same character last had on the page
//   item 3   a record of 32-bit words, each as a signed variable-length number
//   item 4   the rest of a page that is no sound record sequence: its length and its bytes
//
// Numbers are little-endian base-128 groups (zigzag for signed ones). A page always unpacks to
// the exact bytes it was packed from.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The packed form of Metafile (an enhanced metafile whose header record's byte count is its size).
QByteArray PackPageRecords(QByteArrayView Metafile);
// The same put at Out's end with Before bytes ahead of the packed form and After bytes behind it,
// left unset: room for a record's head and tail around the page, and the page packed straight into
// the bytes that take it (what Out held before stays).
void PackPageRecords(QByteArrayView Metafile, QByteArray& Out, qsizetype Before, qsizetype After);

// Unpacks the form that starts at Data into Metafile; Used receives the packed length. False when
// the bytes are not a sound packed page (Metafile is then unspecified).
bool UnpackPageRecords(QByteArrayView Data, QByteArray& Metafile, qsizetype& Used);

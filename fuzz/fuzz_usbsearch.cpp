// What the USB search reads from outside: the resource names the VISA
// library lists, and a device's reply to "*IDN?".

#include "app/usbsearch.h"
#include "fuzzsupport.h"

#include <QStringList>

// Feeds one fuzzed string to both USB search parsers and checks each against a plain split of the
// same text. The resource-name parser must agree with the "::" fields on validity and on the
// serial number, and the identity parser with the comma count. Anything the search would accept as
// a kit must also have parsed as valid and carry the kit's model code or model prefix.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    // The low bit of the first byte picks a UTF-16 reading, so characters beyond Latin-1 reach
    // both parsers.
    const bool utf16 = in.byte() & 1;
    const QString s = fuzz::text(in.rest(), utf16);

    const usbsearch::ResourceFields f = usbsearch::parseResourceName(s);
    const QStringList fields = s.split(QStringLiteral("::"));
    // For example, "USB0::0x1234::0x17::1::INSTR" splits into five fields, so it is valid and its
    // serial number is field 3, "1".
    FUZZ_CHECK(f.valid == (fields.size() >= 4));
    if (f.valid) {
        FUZZ_CHECK(f.serialNumber == fields.at(3));
    } else {
        FUZZ_CHECK(f.modelCode == 0 && f.serialNumber.isEmpty());
    }
    if (usbsearch::mayBeKit(f))
        FUZZ_CHECK(f.valid && f.modelCode == usbsearch::kitModelCode);

    const usbsearch::Identity id = usbsearch::parseIdentity(s);
    FUZZ_CHECK(id.valid == (s.count(QLatin1Char(',')) >= 3));
    FUZZ_CHECK(!id.firmware.contains(QLatin1Char('\n')));
    FUZZ_CHECK(!id.model.contains(QLatin1Char(',')));
    FUZZ_CHECK(!id.firmware.contains(QLatin1Char(',')));
    if (usbsearch::isKit(id))
        FUZZ_CHECK(id.valid && id.model.startsWith(QLatin1String(usbsearch::kitModelPrefix)));
    return 0;
}

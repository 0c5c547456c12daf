#pragma once

#include <QByteArray>

struct MeasurementReport;

// A measurement's report as one A4 page to hand to a client, a PDF drawn with Qt's own writer:
// on a light page, what was measured (the source, shown as ForeignText shows names from
// elsewhere) and when (the local times with their offset, the time measured); PASS or FAIL in
// colour with why (DeliveryTarget::Verdict); the preset judged against with its target,
// tolerance and ceiling; the readings; the alarms raised, as many as the page holds, the rest
// counted; and the history graph in its light colours. Texts are text, so a reader can search
// and copy them. Main thread only (it draws with the desktop's fonts).
QByteArray reportPage(const MeasurementReport& report);

#pragma once

// The start-up steps of processDeferredRegistrations that belong to the reflection records, in the order the
// engine runs them: the queued class registrations first, then the enumerations, structures and class builders.
void runDeferredClassRegistrations();
void runDeferredTypeConstructions();

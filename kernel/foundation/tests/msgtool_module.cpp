// A module that carries nothing but its "MESSAGES" resource, for the tests
// of the served tool's messages.

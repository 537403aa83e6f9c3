// The browser add-in library. Its server, band and helper thread come with
// the add-in's own units.

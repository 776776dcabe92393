# sanitizer option

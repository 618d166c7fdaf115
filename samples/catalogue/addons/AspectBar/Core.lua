-- AspectBar: sample add-on of the Veltro catalogue.
local addonName, ns = ...
AspectBarDB = AspectBarDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("AspectBar loaded") end)
